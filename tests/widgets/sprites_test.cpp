/*
 * Checks the sprite module by painting small pictures made of characters, calling the module and
 * reading the surfaces back as characters. A sprite's life runs in a fixed order: CreateSprite
 * gives it a number and its own image, mask and save surfaces, BuildSpriteMask turns key pixels
 * transparent, and DrawSpriteAt or MoveSpriteBy puts it on the target. The background offsets and
 * SpriteCount are global to the module. SetUp clears the offsets but not the count, so the tests
 * work out sprite numbers from the current count.
 */
#include "sprite/modSPRITE.h"

#include <optional>
#include <string>
#include <vector>

#include "fixture.h"

using modSPRITE::BgOffsetX;
using modSPRITE::BgOffsetY;
using modSPRITE::Sprite;
using modSPRITE::SpriteCount;
using platform::COLORREF;
using platform::PictureBox;

namespace {

// A COLORREF holds red in its low byte, then green, then blue, so this is full red and full blue.
constexpr COLORREF Key = 0xFF00FF;

// Pictures are rows of characters, one colour each; 'k' is the key colour and 'm' differs from it
// in one channel.
COLORREF ColourOf(char c) {
    // The channel order makes 'r' 0x0000FF and 'b' 0xFF0000. The default grey is not among the
    // characters CharOf knows, so a mistyped picture reads back as '?'.
    switch (c) {
    case '.': return 0x000000;
    case '#': return 0xFFFFFF;
    case 'k': return Key;
    case 'm': return 0xFE00FF;
    case 'r': return 0x0000FF;
    case 'g': return 0x00FF00;
    case 'b': return 0xFF0000;
    case 'y': return 0x00FFFF;
    case 'c': return 0xFFFF00;
    case 's': return 0x336699;
    default: return 0x808080;
    }
}

// The inverse of ColourOf. A colour outside the list gives '?', which no expected picture
// contains, so a stray colour makes the comparison fail.
char CharOf(COLORREF colour) {
    for (char c : std::string(".#kmrgbycs"))
        if (ColourOf(c) == colour) return c;
    return '?';
}

using Picture = std::vector<std::string>;

Picture Filled(int width, int height, char c) { return Picture(std::size_t(height), std::string(std::size_t(width), c)); }

// Gives the picture box the picture's size, in the host's pixels, and the picture.
void Paint(PictureBox& box, const Picture& rows) {
    // The box must have its new size before the pixels are set, or those beyond the old edge would
    // be lost. An empty picture sets both sides to 0.
    box.Width(double(rows.empty() ? 0 : rows[0].size()));
    box.Height(double(rows.size()));
    for (int y = 0; y < int(rows.size()); ++y)
        for (int x = 0; x < int(rows[std::size_t(y)].size()); ++x)
            platform::SetPixel(box.hdc(), x, y, ColourOf(rows[std::size_t(y)][std::size_t(x)]));
}

// Reads through the device context, the same route the module draws by, over the full size of the
// box's surface.
Picture PictureOf(PictureBox& box) {
    Picture rows;
    for (int y = 0; y < box.Image().Height(); ++y) {
        std::string row;
        for (int x = 0; x < box.Image().Width(); ++x) row += CharOf(platform::GetPixel(box.hdc(), x, y));
        rows.push_back(row);
    }
    return rows;
}

// The position may be negative or beyond the target, since Drawn clips pixel by pixel.
struct Placed {
    Picture sprite;
    int x, y;
};

// A blue target with sprites drawn over it in order, clipped, their 'k' pixels transparent.
Picture Drawn(int width, int height, const std::vector<Placed>& sprites) {
    Picture target = Filled(width, height, 'b');
    for (const Placed& p : sprites)
        for (int y = 0; y < int(p.sprite.size()); ++y)
            for (int x = 0; x < int(p.sprite[std::size_t(y)].size()); ++x) {
                // The character comes from the picture as first painted, not from the image
                // surface, where BuildSpriteMask has turned the key pixels black. A '.' here is
                // therefore a real black pixel and is drawn.
                const char c = p.sprite[std::size_t(y)][std::size_t(x)];
                const int tx = p.x + x, ty = p.y + y;
                if (c != 'k' && tx >= 0 && ty >= 0 && tx < width && ty < height)
                    target[std::size_t(ty)][std::size_t(tx)] = c;
            }
    return target;
}

platform::ControlDesign Box(const char* name, double left, double top, double width, double height) {
    return {.Name = name, .Left = left, .Top = top, .Width = width, .Height = height,
            .BorderStyle = platform::vbBSNone, .BackColor = platform::vbBlack, .ScaleMode = platform::vbPixels};
}

// Switching a part off leaves that control out of the host, so a module function that needs it
// throws a platform::Error naming it.
struct HostParts {
    bool work = true;
    bool background = true;
};

// A host form measuring in pixels. Element 0 of each sprite array stands at a place of its own, so
// that a new element placed from the wrong array shows.
class Host : public platform::Form {
public:
    // The client size is in twips, 15 to a pixel, while the controls below are placed in pixels:
    // 900 * 15 twips make a form 900 pixels wide.
    explicit Host(HostParts parts = {})
        : Form({.Name = "host", .BorderStyle = platform::vbBSNone, .ScaleMode = platform::vbPixels,
                .ClientWidth = 900 * 15, .ClientHeight = 600 * 15}) {
        if (parts.work) picSpriteWork.emplace(*this, Box("picSpriteWork", 850, 0, 40, 30));
        if (parts.background) picBGOriginal.emplace(*this, Box("picBGOriginal", 0, 0, 640, 480));
    }

    // The three templates differ in size from each other and from the 24 × 16 image source, so a
    // new element that kept its template's size would be noticed.
    platform::PictureBoxArray picSpriteImage{*this, Box("picSpriteImage", 700, 10, 16, 16)};
    platform::PictureBoxArray picSpriteMask{*this, Box("picSpriteMask", 740, 20, 12, 12)};
    platform::PictureBoxArray picSpriteSave{*this, Box("picSpriteSave", 780, 30, 8, 8)};
    PictureBox picTarget{*this, Box("picTarget", 0, 0, 320, 240)};
    PictureBox picImageSource{*this, Box("picImageSource", 0, 500, 24, 16)};
    // Smaller than the image source, which lets a test tell which of the two sets the size of the
    // mask surface.
    PictureBox picMaskSource{*this, Box("picMaskSource", 30, 500, 10, 6)};
    std::optional<PictureBox> picSpriteWork;
    std::optional<PictureBox> picBGOriginal;
};

class Sprites : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        // The offsets outlive a test, and drawing subtracts them from each position, so a leftover
        // scroll would shift the sprites of the next test.
        BgOffsetX = 0;
        BgOffsetY = 0;
    }

    // A new sprite of the picture on the host, its mask source all yellow.
    static Sprite Make(Host& on, const Picture& image, int16_t margin = 0) {
        Paint(on.picImageSource, image);
        // Yellow is neither black nor white, so a mask pixel that BuildSpriteMask did not write
        // stays recognisable.
        Paint(on.picMaskSource, Filled(int(image[0].size()), int(image.size()), 'y'));
        Sprite sprite{};
        modSPRITE::CreateSprite(sprite, on, on.picImageSource, on.picMaskSource, on.picTarget, margin);
        return sprite;
    }

    // A drawable sprite: its key pixels transparent.
    Sprite MakeKeyed(const Picture& image) {
        Sprite sprite = Make(host, image);
        // This step blackens the key pixels in the image and sets them white in the mask. Drawing
        // needs both to let the target show through.
        modSPRITE::BuildSpriteMask(host, sprite.Number, Key);
        return sprite;
    }

    Host host;
};

// ---- Background scroll ----

// Each background pixel's colour says where it is.
COLORREF At(int x, int y) { return COLORREF(x | y << 10); }

// The column takes the low 10 bits and the row the bits above, so no two pixels share a colour as
// long as the width is at most 1024. The last pixel of 640 × 480 is 639 + 479 * 1024 = 491135,
// well inside 24 bits.
void PaintPositions(PictureBox& box, int width, int height) {
    box.Width(width);
    box.Height(height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) box.Image().Row(y)[x] = platform::Surface::FromColour(At(x, y));
}

// The first target pixel that differs from the source repeated from (ox, oy) on, or "" if none.
// Pixels at or past (reachX, reachY) must have kept the colour `kept`.
std::string FirstMismatch(PictureBox& target, int ox, int oy, int sw, int sh, int reachX = 1 << 20,
                          int reachY = 1 << 20, COLORREF kept = 0) {
    for (int y = 0; y < target.Image().Height(); ++y)
        for (int x = 0; x < target.Image().Width(); ++x) {
            // The default reach of 1 << 20 lies beyond any target used here, so `kept` matters
            // only to callers that pass a reach. The remainder is taken only inside the reach.
            const COLORREF expected = x < reachX && y < reachY ? At((ox + x) % sw, (oy + y) % sh) : kept;
            const COLORREF got = platform::GetPixel(target.hdc(), x, y);
            if (got != expected)
                return "at (" + std::to_string(x) + "," + std::to_string(y) + ") " + std::to_string(got) + " for " +
                       std::to_string(expected);
        }
    return "";
}

// An offset may rest on the source size itself and wraps only beyond it: 639 + 1 stays 640, and
// 640 + 1 becomes 1. Below zero the size is added, so 10 - 11 = -1 becomes 639. Offsets 640 and 0
// show the same picture.
TEST_F(Sprites, ScrollingMovesTheOffsetsAndRedrawsTheWholeTargetFromThem) {
    struct Step {
        int16_t dx, dy;
        int ox, oy;
    };
    // The steps of a run build on each other. In the second run a step of 32767 is 4681 whole
    // widths of 7 and ends on 7, not 0, while -32768 over a height of 5 leaves -3, which becomes
    // 2. One added or subtracted size would not be enough for such steps.
    struct Run {
        const char* what;
        int sw, sh, tw, th;
        std::vector<Step> steps;
    } runs[] = {
        {"640 x 480 on 320 x 240", 640, 480, 320, 240,
         {{10, 0, 10, 0}, {-11, 0, 639, 0}, {1, 0, 640, 0}, {0, -1, 640, 479}, {-40, -79, 600, 400}, {0, 0, 600, 400},
          {40, 80, 640, 480}, {1, 1, 1, 1}, {319, 239, 320, 240}}},
        {"steps at the 16-bit limits, 7 x 5 on 4 x 3", 7, 5, 4, 3,
         {{32767, -32768, 7, 2}, {32767, 32767, 7, 4}, {-32768, -32768, 6, 1}, {-32768, 32767, 5, 3}, {0, 0, 5, 3}}},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(r.what);
        BgOffsetX = BgOffsetY = 0;
        PaintPositions(*host.picBGOriginal, r.sw, r.sh);
        host.picTarget.Move(0, 0, r.tw, r.th);
        for (const Step& s : r.steps) {
            // White is the colour of no background position, so a target pixel that the scroll
            // missed is reported.
            host.picTarget.Image().Fill(0xFFFFFF);
            modSPRITE::ScrollBackground(host.picTarget, *host.picBGOriginal, s.dx, s.dy);
            EXPECT_EQ(BgOffsetX, s.ox) << "by " << s.dx << "," << s.dy;
            EXPECT_EQ(BgOffsetY, s.oy) << "by " << s.dx << "," << s.dy;
            EXPECT_EQ(FirstMismatch(host.picTarget, s.ox, s.oy, r.sw, r.sh), "") << "by " << s.dx << "," << s.dy;
        }
    }
}

TEST_F(Sprites, ScrollingOverASmallerSourceLeavesWhatLiesPastItsRepeatAsItWas) {
    PaintPositions(*host.picBGOriginal, 8, 6);
    host.picTarget.Move(0, 0, 20, 10);
    // From offset (0, 0) the two strips cover 16 columns of the 20, and the last four stay white.
    // The step to (3, 2) leaves 5 + 8 = 13 columns and 4 + 6 = 10 rows covered, so all rows are
    // filled but seven columns stay white.
    for (auto [dx, dy] : {std::pair<int16_t, int16_t>{0, 0}, {3, 2}}) {
        host.picTarget.Image().Fill(0xFFFFFF);
        modSPRITE::ScrollBackground(host.picTarget, *host.picBGOriginal, dx, dy);
        // The second strip of each direction ends one source size past the first.
        EXPECT_EQ(FirstMismatch(host.picTarget, BgOffsetX, BgOffsetY, 8, 6, 8 - BgOffsetX + 8, 6 - BgOffsetY + 6, 0xFFFFFF),
                  "")
            << "from " << BgOffsetX << "," << BgOffsetY;
    }
}

// With a size of 0 no number of wraps could bring an offset into range, so the step of (5, -5) has
// to be dropped altogether.
TEST_F(Sprites, ScrollingOverAnEmptySourceKeepsTheOffsetsAtZeroAndTheTargetAsItWas) {
    host.picBGOriginal->Move(0, 0, 0, 0);
    host.picTarget.Image().Fill(0x123456);
    modSPRITE::ScrollBackground(host.picTarget, *host.picBGOriginal, 5, -5);
    EXPECT_EQ(BgOffsetX, 0);
    EXPECT_EQ(BgOffsetY, 0);
    // A reach of (0, 0) expects the old colour at each pixel, and the source size of 1 is just a
    // placeholder.
    EXPECT_EQ(FirstMismatch(host.picTarget, 0, 0, 1, 1, 0, 0, 0x123456), "");
}

// ---- Creation ----

TEST_F(Sprites, CreationFillsTheRecordFromNewSurfacesSizedLikeTheImageSource) {
    Picture image = Filled(24, 16, 'r');
    // One row unlike the others shows a copy that is shifted or flipped.
    image[3] = "rgbyrgbyrgbyrgbyrgbyrgby";
    Paint(host.picImageSource, image);
    Paint(host.picMaskSource, Filled(10, 6, '#'));
    Sprite sprite{};
    // These values tell apart what creation sets from what it leaves: the position must go back to
    // 0, and the two reserved fields must survive.
    sprite.PosX = 5, sprite.PosY = 6, sprite.Reserved1 = 11, sprite.Reserved2 = -22;
    const int16_t n = int16_t(SpriteCount + 1);

    modSPRITE::CreateSprite(sprite, host, host.picImageSource, host.picMaskSource, host.picTarget, 7);

    EXPECT_EQ(SpriteCount, n);
    EXPECT_EQ(sprite.Number, n);
    // -1 is the only value that the drawing functions accept as active.
    EXPECT_EQ(sprite.Active, -1);
    EXPECT_EQ(sprite.PosX, 0);
    EXPECT_EQ(sprite.PosY, 0);
    EXPECT_EQ(sprite.Margin, 7);
    EXPECT_EQ(sprite.Reserved1, 11);
    EXPECT_EQ(sprite.Reserved2, -22);

    PictureBox& imageBox = host.picSpriteImage[n];
    EXPECT_EQ(sprite.ImageDC, imageBox.hdc());
    EXPECT_EQ(sprite.ImageWidth, 24);
    EXPECT_EQ(sprite.ImageHeight, 16);
    EXPECT_EQ(PictureOf(imageBox), image);
    EXPECT_TRUE(imageBox.Visible());

    // The mask surface takes the image source's size and shows the smaller mask source at its top left.
    PictureBox& maskBox = host.picSpriteMask[n];
    EXPECT_EQ(sprite.MaskDC, maskBox.hdc());
    EXPECT_EQ(sprite.MaskWidth, 24);
    EXPECT_EQ(sprite.MaskHeight, 16);
    Picture mask = Filled(24, 16, '.');
    // The 10 × 6 white source covers the top left corner. The rest keeps the black back colour of
    // the template box.
    for (int y = 0; y < 6; ++y) mask[std::size_t(y)].replace(0, 10, 10, '#');
    EXPECT_EQ(PictureOf(maskBox), mask);
    EXPECT_TRUE(maskBox.Visible());

    PictureBox& saveBox = host.picSpriteSave[n];
    EXPECT_EQ(sprite.SaveDC, saveBox.hdc());
    EXPECT_EQ(sprite.SaveWidth, 24);
    EXPECT_EQ(sprite.SaveHeight, 16);
    EXPECT_EQ(saveBox.Width(), 24);
    EXPECT_EQ(saveBox.Height(), 16);
    // The save surface stays hidden, unlike the image and mask boxes.
    EXPECT_FALSE(saveBox.Visible());

    EXPECT_EQ(sprite.TargetDC, host.picTarget.hdc());
    EXPECT_EQ(sprite.TargetWidth, 320);
    EXPECT_EQ(sprite.TargetHeight, 240);
    // The work surface is the host's one picSpriteWork, so its handle and its 40 × 30 size come
    // from that box and not from the sprite.
    EXPECT_EQ(sprite.WorkDC, host.picSpriteWork->hdc());
    EXPECT_EQ(sprite.WorkWidth, 40);
    EXPECT_EQ(sprite.WorkHeight, 30);
}

// The distance depends on the sprite's number, not on how many elements this host has: number 1
// puts its image at 10 + 1500 = 1510, and number 2 at 3010.
TEST_F(Sprites, EachNewSpriteStandsInAColumn1500BelowElementZeroPerNumber) {
    Sprite sprite{};
    const int16_t before = SpriteCount;
    for (int made = 1; made <= 3; ++made) {
        const platform::HDC earlier = sprite.ImageDC;
        modSPRITE::CreateSprite(sprite, host, host.picImageSource, host.picMaskSource, host.picTarget, 0);
        const int n = before + made;
        EXPECT_EQ(sprite.Number, n);
        EXPECT_NE(sprite.ImageDC, earlier) << "the same record gets new surfaces";
        for (platform::PictureBoxArray* array : {&host.picSpriteImage, &host.picSpriteMask, &host.picSpriteSave}) {
            EXPECT_EQ((*array)[n].Left(), (*array)[0].Left()) << array->Name() << "(" << n << ")";
            EXPECT_EQ((*array)[n].Top(), (*array)[0].Top() + 1500.0 * n) << array->Name() << "(" << n << ")";
        }
    }
    EXPECT_EQ(host.picSpriteImage[before + 3].Top() - host.picSpriteImage[before + 1].Top(), 3000);
}

TEST_F(Sprites, TheColumnGoesOnPastTheSixteenBitRange) {
    // The next number is 22, and 22 * 1500 = 33000 is more than the 32767 that 16 bits hold. The
    // host is new for this test, so element 22 is still free.
    SpriteCount = 21;
    Sprite sprite{};
    modSPRITE::CreateSprite(sprite, host, host.picImageSource, host.picMaskSource, host.picTarget, 0);
    EXPECT_EQ(sprite.Number, 22);
    EXPECT_EQ(host.picSpriteImage[22].Top(), 10 + 33000);
    EXPECT_EQ(host.picSpriteSave[22].Top(), 30 + 33000);
}

// A margin is stored in the record and nothing more: even 32767 leaves the mask and save surfaces
// at the 6 × 4 of the image.
TEST_F(Sprites, TheMarginIsKeptAndTouchesNoSurface) {
    for (int16_t margin : {int16_t(0), int16_t(7), int16_t(-5), int16_t(32767)}) {
        const Sprite sprite = Make(host, Filled(6, 4, 'r'), margin);
        EXPECT_EQ(sprite.Margin, margin);
        EXPECT_EQ(sprite.SaveWidth, sprite.MaskWidth) << margin;
        EXPECT_EQ(sprite.SaveHeight, sprite.MaskHeight) << margin;
        EXPECT_EQ(sprite.MaskWidth, 6) << margin;
        EXPECT_EQ(sprite.MaskHeight, 4) << margin;
    }
}

TEST_F(Sprites, ACreationThatFailsUsesUpItsNumberAndLeavesActiveAsItWas) {
    Host withoutWork({.work = false});
    Sprite fresh{};
    Sprite earlier = Make(host, Filled(4, 3, 'r'));
    // One record starts with Active 0 and the other with -1, so a creation that set or cleared the
    // field before failing would be caught in one of them.
    for (Sprite* record : {&fresh, &earlier}) {
        const int16_t kept = record->Active;
        const int16_t n = int16_t(SpriteCount + 1);
        try {
            modSPRITE::CreateSprite(*record, withoutWork, withoutWork.picImageSource, withoutWork.picMaskSource,
                                    withoutWork.picTarget, 0);
            ADD_FAILURE() << "a host without picSpriteWork made a sprite";
        } catch (const platform::Error& e) {
            EXPECT_NE(std::string(e.what()).find("picSpriteWork"), std::string::npos) << e.what();
        }
        // By the time the missing work box stops the creation, the number has been taken and the
        // image, mask and save elements exist. Active is set after that point, so it keeps its old
        // value.
        EXPECT_EQ(record->Active, kept);
        EXPECT_EQ(SpriteCount, n);
        EXPECT_EQ(record->Number, n);
        EXPECT_TRUE(withoutWork.picSpriteImage[n].Visible());
        EXPECT_TRUE(withoutWork.picSpriteMask[n].Visible());
        EXPECT_NO_THROW(withoutWork.picSpriteSave[n]);
    }
    // Numbers are not handed back after a failure: the next sprite gets the one after the failed
    // number.
    const int16_t failed = SpriteCount;
    EXPECT_EQ(Make(host, Filled(4, 3, 'r')).Number, failed + 1);
}

// ---- Mask ----

TEST_F(Sprites, TheMaskIsWhiteExactlyWhereTheImageHasTheKeyColour) {
    // A pixel must match the whole key, so 'm', one step off in blue, stays opaque. Pixels read
    // back with a zero top byte, so a key with any bit set there matches nothing, and CLR_INVALID
    // does not count as white. Matched pixels turn black in the image, which a black key leaves
    // looking unchanged.
    struct Case {
        const char* what;
        Picture image;
        COLORREF key;
        Picture imageAfter, mask;
    } cases[] = {
        {"keyed pixels", {"rkkr", "kmgk"}, Key, {"r..r", ".mg."}, {".##.", "#..#"}},
        {"key nowhere", {"rgb", "ymr"}, Key, {"rgb", "ymr"}, {"...", "..."}},
        {"all key", {"kk", "kk", "kk"}, Key, {"..", "..", ".."}, {"##", "##", "##"}},
        {"black key", {"r.", ".g"}, 0, {"r.", ".g"}, {".#", "#."}},
        {"white key", {"#r", "r#"}, 0xFFFFFF, {".r", "r."}, {"#.", ".#"}},
        {"key with a top byte", {"kk", "kr"}, 0x01000000 | Key, {"kk", "kr"}, {"..", ".."}},
        {"invalid colour as key", {"##", "#r"}, platform::CLR_INVALID, {"##", "#r"}, {"..", ".."}},
    };
    for (const Case& c : cases) {
        const Sprite sprite = Make(host, c.image);
        modSPRITE::BuildSpriteMask(host, sprite.Number, c.key);
        EXPECT_EQ(PictureOf(host.picSpriteImage[sprite.Number]), c.imageAfter) << c.what;
        EXPECT_EQ(PictureOf(host.picSpriteMask[sprite.Number]), c.mask) << c.what;
    }
}

// The first run blackens the keyed pixels, so a second one finds a non-black key nowhere.
TEST_F(Sprites, ASecondRunMakesTheMaskOpaqueUnlessTheKeyIsBlack) {
    // With the magenta key, \"rk\" becomes \"r.\" in the first run, and the second finds no
    // magenta and writes a black mask throughout. With key 0 the blackened pixels still match, so
    // the second run gives the same mask as the first.
    struct Case {
        COLORREF key;
        Picture image, imageAfter, maskAfterSecond;
    } cases[] = {
        {Key, {"rk", "kk"}, {"r.", ".."}, {"..", ".."}},
        {0, {"r.", ".."}, {"r.", ".."}, {".#", "##"}},
    };
    for (const Case& c : cases) {
        const Sprite sprite = Make(host, c.image);
        modSPRITE::BuildSpriteMask(host, sprite.Number, c.key);
        modSPRITE::BuildSpriteMask(host, sprite.Number, c.key);
        EXPECT_EQ(PictureOf(host.picSpriteImage[sprite.Number]), c.imageAfter) << std::hex << c.key;
        EXPECT_EQ(PictureOf(host.picSpriteMask[sprite.Number]), c.maskAfterSecond) << std::hex << c.key;
    }
}

TEST_F(Sprites, OnlyTheMaskUnderTheImageIsRewritten) {
    const Sprite sprite = Make(host, {"rk", "kr"});
    PictureBox& mask = host.picSpriteMask[sprite.Number];
    // The mask is made larger than the 2 × 2 image after creation. The scan takes its limits from
    // the image, so the third row and the last two columns stay yellow.
    Paint(mask, Filled(4, 3, 'y'));
    modSPRITE::BuildSpriteMask(host, sprite.Number, Key);
    EXPECT_EQ(PictureOf(mask), (Picture{".#yy", "#.yy", "yyyy"}));
}

TEST_F(Sprites, AnImageWithoutPixelsLeavesBothSurfacesAsTheyWere) {
    for (auto [width, height] : {std::pair{0, 2}, {3, 0}, {0, 0}}) {
        const Sprite sprite = Make(host, {"kkk", "kkk"});
        // The image is shrunk after creation, so the mask still has its 3 × 2 yellow pixels and
        // would show any write. One empty side is enough to stop the scan.
        PictureBox& image = host.picSpriteImage[sprite.Number];
        image.Width(width);
        image.Height(height);
        const Picture imageBefore = PictureOf(image);
        modSPRITE::BuildSpriteMask(host, sprite.Number, Key);
        EXPECT_EQ(PictureOf(image), imageBefore) << width << "x" << height;
        EXPECT_EQ(PictureOf(host.picSpriteMask[sprite.Number]), Filled(3, 2, 'y')) << width << "x" << height;
    }
}

// The scan works in pixels and puts the caller's scale mode back at the end. Counted in twips, 15
// to a pixel, the 3 pixel width would come out as 45.
TEST_F(Sprites, TheImageKeepsItsScaleModeAndIsScannedInPixelsEither) {
    for (int mode : {int(platform::vbTwips), int(platform::vbPixels)}) {
        const Sprite sprite = Make(host, {"rkr", "kkk"});
        PictureBox& image = host.picSpriteImage[sprite.Number];
        image.ScaleMode(mode);
        modSPRITE::BuildSpriteMask(host, sprite.Number, Key);
        EXPECT_EQ(image.ScaleMode(), mode);
        EXPECT_EQ(PictureOf(image), (Picture{"r.r", "..."})) << "scale mode " << mode;
        EXPECT_EQ(PictureOf(host.picSpriteMask[sprite.Number]), (Picture{".#.", "###"})) << "scale mode " << mode;
    }
}

// The scan blackens a key pixel before it writes the mask: a missing mask fails after that first step.
TEST_F(Sprites, AMissingMaskFailsAfterTheFirstImagePixel) {
    // In the first case pixel (0, 0) is a key pixel and is already black when the mask lookup
    // throws. In the second it is red, so the image is unchanged when the same lookup fails.
    const struct Case {
        Picture image, imageAfter;
    } cases[] = {
        {{"kk", "kr"}, {".k", "kr"}},
        {{"rk", "kk"}, {"rk", "kk"}},
    };
    for (const auto& c : cases) {
        const int16_t n = int16_t(SpriteCount + 1);
        // Loading the image element directly, without CreateSprite, gives a number that has an
        // image but no mask.
        PictureBox& image = host.picSpriteImage.Load(n);
        image.Width(2), image.Height(2);
        image.ScaleMode(platform::vbTwips);
        Paint(image, c.image);
        EXPECT_THROW(modSPRITE::BuildSpriteMask(host, n, Key), platform::Error);
        EXPECT_EQ(PictureOf(image), c.imageAfter) << c.image[0];
        // The error leaves the scan before the scale mode is put back, so the box stays in pixels
        // instead of the twips set above.
        EXPECT_EQ(image.ScaleMode(), platform::vbPixels);
        // CreateSprite did not count this element, so the count is moved by hand. Otherwise the
        // next round would load the same number again.
        SpriteCount = n;
    }
}

TEST_F(Sprites, AMaskForASpriteThatWasNeverMadeFails) {
    EXPECT_THROW(modSPRITE::BuildSpriteMask(host, int16_t(SpriteCount + 1), Key), platform::Error);
}

// ---- Drawing ----

const Picture Ring{"rkkr", "krrk", "rrrr"};

TEST_F(Sprites, WithoutScrollASpriteIsDrawnThroughItsMaskAtItsPosition) {
    const Sprite made = MakeKeyed(Ring);
    host.picTarget.Move(0, 0, 8, 6);
    // At (-2, 4) the first two columns of the ring and its last row fall outside, so row 4 shows
    // \"kr\" and row 5 shows \"rk\" at the left edge. At (6, -1) the ring's top row is lost and
    // its second row lands on row 0.
    struct Case {
        int16_t x, y;
        Picture expected;
    } cases[] = {
        {2, 1, {"bbbbbbbb", "bbrbbrbb", "bbbrrbbb", "bbrrrrbb", "bbbbbbbb", "bbbbbbbb"}},
        {-2, 4, {"bbbbbbbb", "bbbbbbbb", "bbbbbbbb", "bbbbbbbb", "brbbbbbb", "rbbbbbbb"}},
        {6, -1, {"bbbbbbbr", "bbbbbbrr", "bbbbbbbb", "bbbbbbbb", "bbbbbbbb", "bbbbbbbb"}},
        {8, 6, Filled(8, 6, 'b')},
        {300, 200, Filled(8, 6, 'b')},
    };
    for (const Case& c : cases) {
        // Drawing stores the position in the record, so each case works on a copy.
        Sprite sprite = made;
        host.picTarget.Image().Fill(ColourOf('b'));
        modSPRITE::DrawSpriteAt(host, sprite, c.x, c.y);
        EXPECT_EQ(PictureOf(host.picTarget), c.expected) << c.x << "," << c.y;
        // The position is stored even when no pixel of the sprite reaches the target, as at (300,
        // 200).
        EXPECT_EQ(sprite.PosX, c.x);
        EXPECT_EQ(sprite.PosY, c.y);
    }
}

// A 32 × 4 sprite over a 640 × 480 background: a sprite wholly left of or above the target is drawn
// one background further on, and only then.
TEST_F(Sprites, ASpriteWhollyBeforeTheTargetIsDrawnOneBackgroundFurtherOn) {
    // The columns change colour at 10 and the rows at 2, so a clipped picture shows which part of
    // the sprite was drawn.
    const Picture image{
        std::string(10, 'g') + std::string(22, 'r'),
        std::string(10, 'g') + std::string(22, 'r'),
        std::string(10, 'y') + std::string(22, 'c'),
        std::string(10, 'y') + std::string(22, 'c'),
    };
    const Sprite made = MakeKeyed(image);
    ASSERT_EQ(made.ImageWidth, 32);
    host.picTarget.Move(0, 0, 640, 20);
    // The drawn place is the position minus the offset. 568 - 600 = -32 is exactly the width and
    // stays, while 567 - 600 = -33 is below it and gets 640 added, giving 607. Vertically the
    // limit is the height of 4: 466 - 470 = -4 stays, and 0 - 470 becomes 10.
    struct Case {
        int16_t ox, oy, x, y;
        int drawnX, drawnY;
    } cases[] = {
        {600, 0, 10, 0, 50, 0},
        {600, 0, 590, 0, -10, 0},
        {600, 0, 568, 0, -32, 0},   // exactly its width before the target: not wrapped
        {600, 0, 567, 0, 607, 0},
        {0, 470, 0, 0, 0, 10},
        {0, 470, 5, 468, 5, -2},
        {0, 470, 0, 466, 0, -4},
        {600, 470, 10, 0, 50, 10},
        {0, 0, 600, 16, 600, 16},
        {0, 0, 639, 19, 639, 19},
    };
    for (const Case& c : cases) {
        Sprite sprite = made;
        BgOffsetX = c.ox, BgOffsetY = c.oy;
        host.picTarget.Image().Fill(ColourOf('b'));
        modSPRITE::DrawSpriteAt(host, sprite, c.x, c.y);
        EXPECT_EQ(PictureOf(host.picTarget), Drawn(640, 20, {{image, c.drawnX, c.drawnY}}))
            << "(" << c.x << "," << c.y << ") over offsets (" << c.ox << "," << c.oy << ")";
        EXPECT_EQ(sprite.PosX, c.x);
        EXPECT_EQ(sprite.PosY, c.y);
        // Drawing reads the offsets but must not change them, since they belong to the scrolling.
        EXPECT_EQ(BgOffsetX, c.ox);
        EXPECT_EQ(BgOffsetY, c.oy);
    }
}

TEST_F(Sprites, ASpriteThatIsNotActiveIsNeitherStoredNorDrawn) {
    const Sprite made = MakeKeyed(Ring);
    host.picTarget.Move(0, 0, 8, 6);
    // Only -1 counts as active; other non-zero values such as 1 and -2 are treated like 0.
    for (int16_t active : {int16_t(0), int16_t(1), int16_t(-2)}) {
        Sprite sprite = made;
        sprite.Active = active;
        sprite.PosX = 1, sprite.PosY = 2;
        host.picTarget.Image().Fill(ColourOf('b'));
        modSPRITE::DrawSpriteAt(host, sprite, 3, 3);
        modSPRITE::MoveSpriteBy(host, sprite, 1, 1);
        // Neither the position (3, 3) nor the step of (1, 1) may reach the record.
        EXPECT_EQ(sprite.PosX, 1) << "Active " << active;
        EXPECT_EQ(sprite.PosY, 2) << "Active " << active;
        EXPECT_EQ(PictureOf(host.picTarget), Filled(8, 6, 'b')) << "Active " << active;
    }
}

TEST_F(Sprites, MovingDrawsAgainFromTheStoredPositionAndErasesNothing) {
    Sprite sprite = MakeKeyed(Ring);
    host.picTarget.Move(0, 0, 16, 6);
    modSPRITE::DrawSpriteAt(host, sprite, 1, 1);

    host.picTarget.Image().Fill(ColourOf('b'));
    // A move by (0, 0) is a plain redraw at the stored position, which matters after the target
    // has been repainted.
    modSPRITE::MoveSpriteBy(host, sprite, 0, 0);
    EXPECT_EQ(PictureOf(host.picTarget), Drawn(16, 6, {{Ring, 1, 1}}));
    EXPECT_EQ(sprite.PosX, 1);
    EXPECT_EQ(sprite.PosY, 1);

    // The ring at x = 1 stays beside the new one at x = 6. Removing the old picture is up to the
    // caller, for example by scrolling the background over it.
    modSPRITE::MoveSpriteBy(host, sprite, 5, 0);
    EXPECT_EQ(PictureOf(host.picTarget), Drawn(16, 6, {{Ring, 1, 1}, {Ring, 6, 1}}));
    EXPECT_EQ(sprite.PosX, 6);
    EXPECT_EQ(sprite.PosY, 1);

    modSPRITE::MoveSpriteBy(host, sprite, 4, 2);
    EXPECT_EQ(PictureOf(host.picTarget), Drawn(16, 6, {{Ring, 1, 1}, {Ring, 6, 1}, {Ring, 10, 3}}));
    EXPECT_EQ(sprite.PosX, 10);
    EXPECT_EQ(sprite.PosY, 3);
}

TEST_F(Sprites, TheSaveSurfaceIsCopiedToTheStoredPositionWhateverActiveOrTheScroll) {
    Sprite sprite = MakeKeyed(Ring);
    // The surface is filled by hand with a colour used nowhere else in this test, so its block can
    // be recognised on the target.
    host.picSpriteSave[sprite.Number].Image().Fill(ColourOf('s'));
    host.picBGOriginal->Image().Fill(ColourOf('b'));
    host.picTarget.Move(0, 0, 16, 6);
    const Picture block = Filled(4, 3, 's');

    Sprite inactive = sprite;
    // The copy ignores Active and uses no mask: the whole 4 × 3 block appears at the stored
    // position of an inactive record.
    inactive.Active = 0, inactive.PosX = 2, inactive.PosY = 1;
    host.picTarget.Image().Fill(ColourOf('b'));
    modSPRITE::CopySpriteSave(inactive);
    EXPECT_EQ(PictureOf(host.picTarget), Drawn(16, 6, {{block, 2, 1}}));

    // The draw is here to store (8, 2). The scroll then repaints the target blue, removing the
    // ring, and the block still lands at x = 8 although the offset is now 3.
    modSPRITE::DrawSpriteAt(host, sprite, 8, 2);
    modSPRITE::ScrollBackground(host.picTarget, *host.picBGOriginal, 3, 0);
    modSPRITE::CopySpriteSave(sprite);
    EXPECT_EQ(PictureOf(host.picTarget), Drawn(16, 6, {{block, 8, 2}}));

    // Drawing reads the offsets afresh, so the same position now lands further left.
    host.picTarget.Image().Fill(ColourOf('b'));
    // With the offset at 3 the ring is drawn at 8 - 3 = 5, while PosX stays 8.
    modSPRITE::DrawSpriteAt(host, sprite, 8, 2);
    EXPECT_EQ(PictureOf(host.picTarget), Drawn(16, 6, {{Ring, 5, 2}}));
}

TEST_F(Sprites, WithoutABackgroundOnlyAWrapFailsAndItHasStoredThePositionAndDrawnNothing) {
    Host noBackground({.background = false});
    Sprite sprite = Make(noBackground, Ring);
    modSPRITE::BuildSpriteMask(noBackground, sprite.Number, Key);
    noBackground.picTarget.Move(0, 0, 8, 6);
    // The background is needed only for its size, when a sprite has to be wrapped. 0 - 4 = -4
    // equals the ring's width and needs no wrap, so nothing shows and nothing fails; 10 - 600 =
    // -590 does need one and throws.
    struct Case {
        int16_t ox, oy, x, y;
        bool wraps;
        Picture expected;
    } cases[] = {
        {0, 0, 2, 1, false, Drawn(8, 6, {{Ring, 2, 1}})},
        {4, 0, 0, 0, false, Filled(8, 6, 'b')},   // exactly its width before the target
        {0, 3, 1, 0, false, Filled(8, 6, 'b')},
        {600, 0, 10, 2, true, Filled(8, 6, 'b')},
        {0, 300, 1, 1, true, Filled(8, 6, 'b')},
    };
    for (const Case& c : cases) {
        BgOffsetX = c.ox, BgOffsetY = c.oy;
        noBackground.picTarget.Image().Fill(ColourOf('b'));
        if (c.wraps) {
            try {
                modSPRITE::DrawSpriteAt(noBackground, sprite, c.x, c.y);
                ADD_FAILURE() << "a wrap without picBGOriginal drew";
            } catch (const platform::Error& e) {
                EXPECT_NE(std::string(e.what()).find("picBGOriginal"), std::string::npos) << e.what();
            }
        } else {
            EXPECT_NO_THROW(modSPRITE::DrawSpriteAt(noBackground, sprite, c.x, c.y));
        }
        // This holds for the failing cases too, so the position is stored before the background is
        // looked up.
        EXPECT_EQ(sprite.PosX, c.x);
        EXPECT_EQ(sprite.PosY, c.y);
        EXPECT_EQ(PictureOf(noBackground.picTarget), c.expected) << "(" << c.x << "," << c.y << ")";
    }
}

}  // namespace

namespace {

// Records that never went through creation, and positions at the ends of 16 bits: nothing crashes,
// nothing outside the target is drawn, and only the position is stored.
TEST_F(Sprites, RecordsWithoutSurfacesDrawNothingAndStoreOnlyTheirPosition) {
    host.picTarget.Move(0, 0, 8, 6);
    Sprite records[2]{};
    // The second record is active but its surface handles are all zero, so it passes the Active
    // check and reaches the drawing itself.
    records[1].Active = -1;
    for (Sprite& record : records) {
        const bool active = record.Active == -1;
        host.picTarget.Image().Fill(ColourOf('b'));
        modSPRITE::DrawSpriteAt(host, record, 2, 1);
        modSPRITE::MoveSpriteBy(host, record, -32768, 32767);
        modSPRITE::CopySpriteSave(record);
        EXPECT_EQ(PictureOf(host.picTarget), Filled(8, 6, 'b')) << "active " << active;
        // The active record starts from (2, 1), so the move gives 2 - 32768 = -32766. Vertically 1
        // + 32767 = 32768 does not fit in 16 bits and is held at 32767.
        EXPECT_EQ(record.PosX, active ? -32766 : 0);
        EXPECT_EQ(record.PosY, active ? 32767 : 0);
    }
}

TEST_F(Sprites, PositionsAndOffsetsAtTheSixteenBitLimitsDrawOnlyWhatFallsOnTheTarget) {
    Sprite sprite = MakeKeyed(Ring);
    host.picTarget.Move(0, 0, 8, 6);
    // The difference of position and offset needs more than 16 bits: 32767 - (-32768) is 65535,
    // which cut to 16 bits would be -1 and would put part of the ring on the target.
    struct Case {
        int16_t ox, oy, x, y;
    } cases[] = {
        {32767, 32767, -32768, -32768},
        {-32768, -32768, 32767, 32767},
        {0, 0, 32767, -32768},
        {-32768, 32767, 0, 0},
    };
    for (const Case& c : cases) {
        BgOffsetX = c.ox, BgOffsetY = c.oy;
        host.picTarget.Image().Fill(ColourOf('b'));
        modSPRITE::DrawSpriteAt(host, sprite, c.x, c.y);
        modSPRITE::MoveSpriteBy(host, sprite, c.x, c.y);
        EXPECT_EQ(PictureOf(host.picTarget), Filled(8, 6, 'b')) << c.ox << "," << c.oy << " at " << c.x << "," << c.y;
        // The move doubles the position just stored. -65536 and 65534 both leave the 16-bit range
        // and stop at its ends instead of wrapping round, and 0 stays 0.
        EXPECT_EQ(sprite.PosX, c.x < 0 ? -32768 : c.x > 0 ? 32767 : 0);
        EXPECT_EQ(sprite.PosY, c.y < 0 ? -32768 : c.y > 0 ? 32767 : 0);
    }
}

}  // namespace

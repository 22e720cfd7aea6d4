/*
 * Runs the demo form in a real window and checks it from outside: by its pixels, its captions, the
 * sound it plays and how it ends. Most tests open the form, act on it through QTest or by setting
 * its state, wait for a timer tick so that the result is drawn, and then look. CompareView works
 * out the expected view pixel by pixel from the source pictures. The scroll position and the sound
 * hook are shared beyond one form, so they are reset around the tests that change them.
 */
#include "frmDEMO.h"

#include <QCursor>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <vector>

#include "fixture.h"

namespace {

using platform::COLORREF;
using platform::GetPixel;

// QTRY_ macros report a timeout to QTest, not to gtest; qWaitFor gives the result to assert on.
constexpr int Timeout = 5000;

class DemoTest : public FormTest {
public:
    void SetUp() override {
        FormTest::SetUp();
        // The scroll position belongs to the library and outlives every form.
        modSPRITE::BgOffsetX = 0;
        modSPRITE::BgOffsetY = 0;
    }

    // Builds the form anew, destroying one left from before, and returns once its window is on the
    // screen, so that keys, clicks and pixel reads have something to work on.
    void Open(const std::string& file = frmDEMO::DefaultFile()) {
        demo.emplace(file);
        demo->Show();
        window = Window("frmDEMO");
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    platform::PictureBox& Picture(const char* name) { return demo->Controls<platform::PictureBox>(name); }
    std::string Caption(const char* label) { return demo->Controls<platform::Label>(label).Caption(); }

    // Waits for the next tick: every sprite moves on each one.
    bool Ticked() {
        // The wait lets the event loop run, which lets the form's timer fire. A change in either
        // coordinate is enough; false means that neither changed within the timeout.
        const int16_t x = demo->Movers[0].Sprite.PosX, y = demo->Movers[0].Sprite.PosY;
        return QTest::qWaitFor([&] { return demo->Movers[0].Sprite.PosX != x || demo->Movers[0].Sprite.PosY != y; },
                               Timeout);
    }

    // Returns a copy, so that a test can keep it and compare it with the badge after later ticks.
    std::vector<uint32_t> BadgePixels() {
        return demo->ControlArray("picSpriteSave")[demo->Badge.Number].Picture().Pixels;
    }

    // The view against the picture it should show: view pixel (x, y) shows the background at
    // ((BgOffsetX + x) mod width, (BgOffsetY + y) mod height), the sprites' sources on top at their
    // background positions except where a source has the key colour, and the badge copied unscrolled.
    // Where sprites overlap, only the key colour is looked for.
    struct Comparison {
        // The last four count pixels looked at: key colour seen where a sprite lies, one sprite's
        // own colour, one sprite's key colour, and the badge. Tests use them to make sure a
        // comparison without errors really covered something.
        int wrong = 0, keyed = 0, opaque = 0, clear = 0, badge = 0;
        std::string first;
    };
    Comparison CompareView() {
        Comparison c;
        const platform::HDC view = Picture("picVIEW").hdc(), background = Picture("picBGOriginal").hdc();
        const int vw = int(Picture("picVIEW").ScaleWidth()), vh = int(Picture("picVIEW").ScaleHeight());
        const int bw = int(Picture("picBGOriginal").ScaleWidth()), bh = int(Picture("picBGOriginal").ScaleHeight());
        const modSPRITE::Sprite& badge = demo->Badge;
        // Counts every wrong pixel but describes only the first, which keeps the failure message
        // short.
        auto expect = [&](int x, int y, COLORREF seen, COLORREF expected) {
            if (seen == expected) return;
            if (!c.wrong++) {
                std::ostringstream text;
                text << "at " << x << "," << y << std::hex << ": " << seen << ", not " << expected;
                c.first = text.str();
            }
        };
        for (int y = 0; y < vh; ++y)
            for (int x = 0; x < vw; ++x) {
                const COLORREF seen = GetPixel(view, x, y);
                // The badge is tested first because it lies on top and stays fixed in the view:
                // its position is in view pixels, while those of the sprites are in background
                // pixels.
                const int u = x - badge.PosX, v = y - badge.PosY;
                if (u >= 0 && v >= 0 && u < badge.SaveWidth && v < badge.SaveHeight) {
                    ++c.badge;
                    expect(x, y, seen, GetPixel(badge.SaveDC, u, v));
                    continue;
                }
                // For example, at offset 632 on a background 640 wide, view column 8 shows
                // background column 0.
                const int bx = (modSPRITE::BgOffsetX + x) % bw, by = (modSPRITE::BgOffsetY + y) % bh;
                COLORREF expected = GetPixel(background, bx, by);
                int covering = 0;
                bool opaque = false;
                for (const frmDEMO::Mover& m : demo->Movers) {
                    const int sx = bx - m.Sprite.PosX, sy = by - m.Sprite.PosY;
                    if (sx < 0 || sy < 0 || sx >= m.Sprite.ImageWidth || sy >= m.Sprite.ImageHeight) continue;
                    ++covering;
                    const COLORREF source = GetPixel(Picture(m.Source).hdc(), sx, sy);
                    // A key-coloured source pixel leaves the background, or a sprite already
                    // found, as the expected colour.
                    if (source != frmDEMO::KeyColour) expected = source, opaque = true;
                }
                if (covering && seen == frmDEMO::KeyColour) ++c.keyed;
                // The drawing order of overlapping sprites isn't modelled here, so such pixels are
                // left out of the comparison after the check for the key colour.
                if (covering > 1) continue;
                if (covering) ++(opaque ? c.opaque : c.clear);
                expect(x, y, seen, expected);
            }
        return c;
    }

    // Optional, so that a test can choose the file before the form exists, and destroy and build
    // the form again within one test.
    std::optional<frmDEMO> demo;
    QWidget* window = nullptr;
};

TEST_F(DemoTest, TheViewShowsTheBackgroundWithTheSpritesDrawnThroughTheirMasks) {
    Open();
    // Waiting for a tick makes sure that the view has been drawn with the sprites' present
    // positions.
    ASSERT_TRUE(Ticked());
    const Comparison c = CompareView();
    EXPECT_EQ(c.wrong, 0) << c.first;
    EXPECT_EQ(c.keyed, 0);
    // All four sprites start in view: enough of both kinds of pixel to mean something.
    EXPECT_GT(c.opaque, 1000);
    EXPECT_GT(c.clear, 300);
    EXPECT_GT(c.badge, 0);
}

TEST_F(DemoTest, ArrowKeysScrollTheViewWhichWrapsAtEveryEdge) {
    // Each key moves the view by 8 pixels. Going left from 0 wraps to 640 - 8 = 632, and going up
    // wraps to 480 - 8 = 472; the two together put the background's corner inside the view.
    struct Case {
        const char* name;
        std::vector<Qt::Key> keys;
        int16_t x, y;
    } cases[] = {
        {"right", {Qt::Key_Right}, 8, 0},
        {"down", {Qt::Key_Down}, 0, 8},
        {"left, past the left edge", {Qt::Key_Left}, 632, 0},
        {"up, past the top edge", {Qt::Key_Up}, 0, 472},
        {"left and up: the view in four pieces", {Qt::Key_Left, Qt::Key_Up}, 632, 472},
        {"right twice", {Qt::Key_Right, Qt::Key_Right}, 16, 0},
        {"right then left", {Qt::Key_Right, Qt::Key_Left}, 0, 0},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Back to the origin, then a tick, so that the badge saved next shows position 0, 0
        // whatever the case before left behind.
        modSPRITE::BgOffsetX = modSPRITE::BgOffsetY = 0;
        ASSERT_TRUE(Ticked());
        const std::vector<uint32_t> badge = BadgePixels();
        for (Qt::Key key : c.keys) QTest::keyClick(window, key);
        ASSERT_TRUE(Ticked());
        EXPECT_EQ(modSPRITE::BgOffsetX, c.x);
        EXPECT_EQ(modSPRITE::BgOffsetY, c.y);
        const Comparison seen = CompareView();
        EXPECT_EQ(seen.wrong, 0) << seen.first;
        EXPECT_EQ(seen.keyed, 0);
        // The badge reads the position.
        EXPECT_EQ(BadgePixels() != badge, c.x || c.y);
    }
}

TEST_F(DemoTest, SpritesBounceOffTheBackgroundsEdges) {
    Open();
    frmDEMO::Mover& m = demo->Movers[0];
    // The largest positions at which the sprite still lies wholly on the background.
    const int right = int(Picture("picBGOriginal").ScaleWidth()) - m.Sprite.ImageWidth;
    const int bottom = int(Picture("picBGOriginal").ScaleHeight()) - m.Sprite.ImageHeight;
    // Each case puts the sprite on an edge with a step that leads over it: from right, a step of 3
    // would end at right + 3 if it weren't turned round.
    struct Case {
        const char* name;
        int16_t x, y, stepX, stepY;
    } cases[] = {
        {"at the right edge, moving right", int16_t(right), 100, 3, 2},
        {"at the bottom edge, moving down", 100, int16_t(bottom), 3, 2},
        {"at the top left corner, moving up and left", 0, 0, -3, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m.Sprite.PosX = c.x, m.Sprite.PosY = c.y, m.StepX = c.stepX, m.StepY = c.stepY;
        ASSERT_TRUE(Ticked());
        EXPECT_GE(m.Sprite.PosX, 0);
        EXPECT_LE(m.Sprite.PosX, right);
        EXPECT_GE(m.Sprite.PosY, 0);
        EXPECT_LE(m.Sprite.PosY, bottom);
    }
}

TEST_F(DemoTest, TheLabelSaysWhichPictureTheCursorIsOver) {
    Open();
    struct Case {
        const char* widget;   // the cursor goes to its middle; the window's is between the pictures
        const char* caption;
    } cases[] = {
        {"picVIEW", "Cursor over: the view"},   {"picBALL", "Cursor over: the ball"},
        {"picSTAR", "Cursor over: the star"},   {"picSNOWMAN", "Cursor over: the snowman"},
        {"lblHINT", "Cursor over: nothing"},    {"picSHEET", "Cursor over: nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.widget);
        const QWidget* target = window->findChild<QWidget*>(c.widget);
        ASSERT_NE(target, nullptr);
        const QPoint middle = target->mapToGlobal(target->rect().center());
        QCursor::setPos(middle);
        if (QCursor::pos() != middle) GTEST_SKIP() << "this platform cannot place the cursor";
        // Waits for the text, since the label need not change at the moment the cursor moves.
        EXPECT_TRUE(QTest::qWaitFor([&] { return Caption("lblCURSOR") == c.caption; }, Timeout))
            << Caption("lblCURSOR");
    }
}

// The click's sound as the player got it.
struct Played {
    std::string wave;
    uint32_t flags;
};

// Puts together a number stored lowest byte first by reading from its last byte down: 44 AC 00 00
// gives 44100. The caller has to make sure that the bytes are there.
uint32_t Field(const std::string& wave, std::size_t at, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | uint8_t(wave[at + std::size_t(i)]);
    return value;
}

// Sign changes per second of the samples: twice the pitch of a plain tone.
double Crossings(const std::string& wave) {
    int n = 0;
    for (std::size_t at = 46; at + 2 <= wave.size(); at += 2)
        n += (int16_t(Field(wave, at, 2)) < 0) != (int16_t(Field(wave, at - 2, 2)) < 0);
    return n / ((wave.size() - 44) / 2.0 / Field(wave, 24, 4));
}

TEST_F(DemoTest, AClickRingsAWaveImageFromMemoryHigherToTheRight) {
    Open();
    std::vector<Played> played;
    platform::testing::OnPlaySound([&](std::string_view wave, uint32_t flags) {
        // The view doesn't own its bytes, so they are copied before the call returns.
        played.push_back({std::string(wave), flags});
        return 1;
    });
    // Takes the hook away on every way out, a failed ASSERT included; it refers to played, which
    // ends with this test.
    struct Reset {
        ~Reset() { platform::testing::OnPlaySound(nullptr); }
    } reset;
    // Over the view, where the click goes to the picture first, and over the bare form at the right.
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(40, 100));
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(window->width() - 8, window->height() - 8));
    ASSERT_EQ(played.size(), 2u);
    for (const Played& p : played) {
        const std::string& w = p.wave;
        EXPECT_EQ(p.flags, 5u);   // SND_ASYNC | SND_MEMORY
        // The fields read below lie within the first 44 bytes, so a shorter image has to stop the
        // test here.
        ASSERT_GT(w.size(), 44u);
        EXPECT_EQ(w.substr(0, 4), "RIFF");
        EXPECT_EQ(w.substr(8, 8), "WAVEfmt ");
        EXPECT_EQ(w.substr(36, 4), "data");
        // The lengths the header claims are what is there: a player stops at the shorter, or refuses.
        EXPECT_EQ(Field(w, 4, 4), w.size() - 8);
        EXPECT_EQ(Field(w, 40, 4), w.size() - 44);
        const uint32_t rate = Field(w, 24, 4);
        EXPECT_EQ(Field(w, 16, 4), 16u);    // the format block's size
        EXPECT_EQ(Field(w, 20, 2), 1u);     // PCM
        EXPECT_EQ(Field(w, 22, 2), 1u);     // mono
        EXPECT_TRUE(rate == 22050 || rate == 44100) << rate;
        // Two bytes per sample with one channel; the block size of 2 below says the same.
        EXPECT_EQ(Field(w, 28, 4), rate * 2);
        EXPECT_EQ(Field(w, 32, 2), 2u);
        EXPECT_EQ(Field(w, 34, 2), 16u);
        const double seconds = (w.size() - 44) / 2.0 / rate;
        EXPECT_GT(seconds, 0.1);
        EXPECT_LT(seconds, 0.5);
        // Loud at the start, silent over its last 10 ms: a ding, not a click or a cut-off tone.
        const std::size_t tailStart = w.size() - rate / 100 * 2;
        // At a rate of 22050 the tail is 220 samples, or 440 bytes. The count is doubled after the
        // division, so it stays even and the tail starts on a whole sample.
        int peak = 0, tail = 0;
        for (std::size_t at = 44; at + 2 <= w.size(); at += 2) {
            int& loudest = at < tailStart ? peak : tail;
            // Widened to int before abs, because 32768, the size of the lowest short, doesn't fit
            // in a short.
            loudest = std::max(loudest, std::abs(int(int16_t(Field(w, at, 2)))));
        }
        EXPECT_GT(peak, 8000);
        EXPECT_LT(tail, peak / 20);
    }
    // Twice the pitch on both sides, so the ratio is that of the tones: the click at the right
    // must ring at least half as high again.
    EXPECT_GT(Crossings(played[1].wave), 1.5 * Crossings(played[0].wave));
}

TEST_F(DemoTest, LShowsTheFilesFirstThreeLinesAsItIsNowOrSaysItCannotReadIt) {
    const std::string file = folder.filePath("notes.txt").toStdString();
    // Opening with WriteOnly alone empties the file first, so a shorter text leaves nothing of the
    // longer one behind.
    auto write = [&](const char* text) {
        QFile f(QString::fromStdString(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write("one\ntwo\nthree\nfour\nfive\n");
    Open(file);
    // The cases run in order against one open form. Each changes the file on disk and then presses
    // L, so a text kept from the time of opening would fail the second case. CR LF has to come out
    // as a plain line break.
    struct Case {
        const char* name;
        std::function<void()> change;
        std::string shown;
    } cases[] = {
        {"five lines", [] {}, "one\ntwo\nthree"},
        {"rewritten: two lines that end with CR LF", [&] { write("alpha\r\nbeta\r\n"); }, "alpha\nbeta"},
        {"removed", [&] { QFile::remove(QString::fromStdString(file)); }, "cannot read " + file},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        QTest::keyClick(window, Qt::Key_L);
        EXPECT_EQ(Caption("lblFILE"), c.shown);
    }
}

TEST_F(DemoTest, EscapeOrClosingTheWindowEnds) {
    struct Case {
        const char* name;
        void (*act)(QWidget*);
    } cases[] = {
        {"escape", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }},
        {"close", [](QWidget* w) { w->close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the status left by the first case would satisfy the check in the second.
        endStatus.reset();
        // The case before has ended the program as far as the library knows, so this comes before
        // a new form is opened.
        platform::testing::Revive();
        Open();
        c.act(window);
        EXPECT_EQ(endStatus, 0);
        EXPECT_FALSE(window->isVisible());
        // Only now, as window belongs to the form and is asked about its visibility just above.
        demo.reset();
    }
}

}  // namespace

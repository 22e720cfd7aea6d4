/*
 * Checks the arithmetic by which several outputs share one field and its damage is merged, cut up
 * and shortened. Most of the calls are plain: they return a value or fill a vector the test passes
 * in, so their cases stand alone. Repairs is the part with state, and its tests walk through
 * rounds of Choose, Drawn and Released, because what one buffer lacks depends on what has been
 * drawn into the others since.
 */
#include "platform/wayland/layout.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

#include "saver/snowfall.h"

namespace {

using platform::Rect;
using platform::wayland::Bounds;
using platform::wayland::DamageOn;
using platform::wayland::MergeDamage;
using platform::wayland::MostPlace;
using platform::wayland::MostReportedBoxes;
using platform::wayland::MostSide;
using platform::wayland::Plausible;
using platform::wayland::Repairs;
using platform::wayland::Reported;

// Lives in the test's own namespace, where gtest's templates do not look, so rectangles are
// compared inside EXPECT_TRUE and not with EXPECT_EQ.
bool operator==(const Rect& a, const Rect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

// Shared edges count as inside, so a box holds itself; x + w is the first column past the box.
bool Holds(const Rect& outer, const Rect& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

// No outputs give the zero box. With an output at x -1280 the field starts there: its width is
// 1280 + 1920 = 3200, and its height 200 + 1024 = 1224, the lower edge of the shorter output.
TEST(Bounds, HoldsEveryOutputWhereverItLies) {
    struct Case {
        std::vector<Rect> outputs;
        Rect box;
    } cases[] = {
        {{}, {0, 0, 0, 0}},
        {{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}}, {0, 0, 3200, 1080}},
        {{{0, 0, 1920, 1080}, {-1280, 200, 1280, 1024}}, {-1280, 0, 3200, 1224}},
        {{{0, 1080, 800, 600}, {0, 0, 1920, 1080}}, {0, 0, 1920, 1680}},
    };
    for (const Case& c : cases) EXPECT_TRUE(Bounds(c.outputs) == c.box) << c.outputs.size();
}

TEST(Plausible, TakesTheOutputsOfADeskAndNoneWhoseFieldWouldNotFit) {
    constexpr int most = std::numeric_limits<int>::max();
    const struct {
        Rect place;
        bool plausible;
    } cases[] = {
        {{0, 0, 1920, 1080}, true},
        {{-3840, -2160, 15360, 8640}, true},               // 16K, left of and above the origin
        {{MostPlace, -MostPlace, MostSide, MostSide}, true},
        {{0, 0, MostSide + 1, 1080}, false},
        {{0, 0, 20000, 20000}, false},
        {{0, 0, 0, 1080}, false},
        {{most - 100, 0, 1920, 1080}, false},              // its right edge past the integers
        {{0, -MostPlace - 1, 1920, 1080}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Plausible(c.place), c.plausible) << c.place.x << "," << c.place.y << " " << c.place.w << "x" << c.place.h;
    // The farthest-apart pair that passes still has a field whose size, at the most scale, fits.
    const Rect corners[] = {{-MostPlace, -MostPlace, MostSide, MostSide}, {MostPlace, MostPlace, MostSide, MostSide}};
    // The left edge is -MostPlace and the right one MostPlace + MostSide, so the width is twice
    // MostPlace and one side.
    const Rect field = Bounds(corners);
    EXPECT_EQ(field.w, 2 * MostPlace + MostSide);
    // Multiplied as doubles, since an int product could overflow before the comparison saw it.
    EXPECT_LE(double(field.w) * platform::wayland::MostScale, double(most));
}

TEST(DamageOn, GivesEachSurfaceItsPartInItsOwnPixels) {
    // The field of two outputs side by side; a box across their border and one on the right alone.
    const std::vector<Rect> damage = {{1910, 100, 20, 30}, {2000, 1050, 10, 10}};
    std::vector<Rect> left, right;
    // The first box spans x 1910 to 1930, so the border at 1920 halves it: ten columns end the
    // left surface and ten begin the right one, where taking off 1920 makes x 0.
    DamageOn(damage, {0, 0, 1920, 1080}, left);
    DamageOn(damage, {1920, 0, 1280, 1024}, right);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(left[0] == (Rect{1910, 100, 10, 30}));
    ASSERT_EQ(right.size(), 1u);   // the second box lies below the smaller output
    EXPECT_TRUE(right[0] == (Rect{0, 100, 10, 30}));
}

TEST(Reported, TellsTheCompositorFewBoxesAsTheyAreAndManyAsTheOneThatHoldsThem) {
    std::vector<Rect> boxes, told;
    for (int i = 0; i < int(MostReportedBoxes); ++i) boxes.push_back({10 * i, 5 * i, 4, 4});
    Reported(boxes, told);
    EXPECT_EQ(told.size(), boxes.size());
    // One box over the limit. Its right edge sets the width, 1900 + 20; the height is the bottom
    // of the last small box, 5 * 19 + 4 = 99, so the expected rectangle holds only while
    // MostReportedBoxes is 20.
    boxes.push_back({1900, 2, 20, 20});
    Reported(boxes, told);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0] == (Rect{0, 0, 1920, 99}));
    // The vector still holds the box of the call before, so this also shows that old contents are
    // dropped.
    Reported({}, told);
    EXPECT_TRUE(told.empty());
}

// A pair becomes the smallest box that holds both places: a and a2 span x 100 to 112 and y 100 to
// 115, hence 12 by 15. As b ends at y 303 and b2 starts at 306, pairing cannot rest on overlap. A
// box without a partner comes out unchanged, and order matters, since results are compared by
// index.
TEST(MergeDamage, PairsEachFlakesOldAndNewPlace) {
    const Rect a{100, 100, 11, 11}, a2{101, 104, 11, 11};   // one flake, one tick on
    const Rect b{500, 300, 3, 3}, b2{499, 306, 3, 3};       // small and fast: the boxes do not touch
    const Rect c{900, 700, 21, 21}, c2{900, 705, 21, 21};
    const Rect fresh{1500, -9, 21, 12};
    struct Case {
        const char* what;
        std::vector<Rect> old, now, want;
    } cases[] = {
        {"each flake moved", {a, b, c}, {a2, b2, c2}, {{100, 100, 12, 15}, {499, 300, 4, 9}, {900, 700, 21, 26}}},
        {"the middle one fell out", {a, b, c}, {a2, c2}, {{100, 100, 12, 15}, b, {900, 700, 21, 26}}},
        {"a new one came in", {a, c}, {a2, fresh, c2}, {{100, 100, 12, 15}, fresh, {900, 700, 21, 26}}},
        {"nothing before", {}, {a, b}, {a, b}},
        {"nothing after", {a, b}, {}, {a, b}},
    };
    for (const Case& k : cases) {
        std::vector<Rect> out;
        MergeDamage(k.old, k.now, out);
        // Fatal, because the loop below indexes the wanted boxes by the size of the result.
        ASSERT_EQ(out.size(), k.want.size()) << k.what;
        for (std::size_t i = 0; i < out.size(); ++i) EXPECT_TRUE(out[i] == k.want[i]) << k.what << " box " << i;
    }
}

// The snowfall itself, frame after frame: every box cleared or filled lies in a damaged box, and
// there is about one damaged box per flake, not one per old and one per new place.
TEST(MergeDamage, CoversTheSnowfallWithAboutOneBoxPerFlake) {
    // Tick draws through Clear and Disc; both are passed on to a RetainedDrawing, from which the
    // loop takes each frame's change.
    struct Drawing {
        platform::RetainedDrawing d;
        void Clear() { d.Cls(0); }
        void Disc(int16_t x, int16_t y, uint8_t r) { d.Circle(x, y, r, 0xFFFFFF, 0xFFFFFF); }
    } canvas;
    canvas.d.Resize(1920, 1080);
    std::mt19937_64 engine(7);
    std::uniform_real_distribution<double> uniform(0, 1);
    auto rnd = [&] { return uniform(engine); };
    FlakeField flakes{};
    std::size_t boxes = 0, flakesShown = 0;
    for (int tick = 0; tick < 1500; ++tick) {
        Tick(flakes, 5, 1920, 1080, rnd, canvas);
        const auto change = canvas.d.TakeChange();
        std::vector<Rect> out;
        MergeDamage(change.clear, change.boxes, out);
        for (const auto* list : {&change.clear, &change.boxes})
            for (const Rect& r : *list) {
                // One damaged box must hold the whole of it; two that cover it together do not
                // count.
                bool held = false;
                for (const Rect& o : out) held |= Holds(o, r);
                ASSERT_TRUE(held) << "tick " << tick << " box at " << r.x << "," << r.y;
            }
        // The comma puts both sums under the one condition. The field starts empty, so the first
        // 500 ticks stay out of the count; after them a frame's flakes are taken as the longer of
        // its two lists.
        if (tick >= 500) boxes += out.size(), flakesShown += std::max(change.clear.size(), change.boxes.size());
    }
    // Leaves room for one extra box in twenty; listing old and new places separately would come to
    // nearly twice the flakes.
    EXPECT_LE(double(boxes), 1.05 * double(flakesShown));
}

TEST(Repairs, WritesOnlyReleasedBuffersAndKnowsWhatEachMissed) {
    Repairs r(3);
    const std::vector<Rect> first = {{0, 0, 5, 5}}, second = {{10, 10, 5, 5}}, third = {{20, 20, 5, 5}};
    ASSERT_EQ(r.Choose(), 0);
    r.Drawn(0, first);
    ASSERT_EQ(r.Choose(), 1);   // 0 is the compositor's
    r.Drawn(1, second);
    r.Released(0);
    ASSERT_EQ(r.Choose(), 0);
    // Buffer 0 has been drawn once, so a list of boxes is enough to bring it up to date, unlike a
    // buffer never written.
    EXPECT_FALSE(r.MissesAll(0));
    ASSERT_EQ(r.Missing(0).size(), 1u);
    EXPECT_TRUE(r.Missing(0)[0] == second[0]);
    EXPECT_EQ(r.Newest(), 1);
    r.Drawn(0, third);
    // Both held: a third buffer, made now, lacks everything; then none is left to write.
    ASSERT_EQ(r.Choose(), 2);
    EXPECT_TRUE(r.MissesAll(2));
    r.Drawn(2, first);
    EXPECT_EQ(r.Choose(), -1);
    r.Released(1);
    ASSERT_EQ(r.Choose(), 1);
    ASSERT_EQ(r.Missing(1).size(), 2u);   // the frames of buffers 0 and 2
    // Oldest first: the third box came when buffer 0 was redrawn, the other when buffer 2 was
    // drawn. Buffer 1's own frame is not in its list.
    EXPECT_TRUE(r.Missing(1)[0] == third[0]);
}

TEST(Repairs, TakesTheReleasedBufferThatLacksLeast) {
    Repairs r(3);
    const std::vector<Rect> box = {{0, 0, 5, 5}};
    for (int i : {0, 1, 2}) {
        ASSERT_EQ(r.Choose(), i);
        r.Drawn(i, box);
    }
    // Buffer 0 lacks the frames of 1 and 2, buffer 1 only that of 2.
    r.Released(0);
    r.Released(1);
    // Buffer 0 has the lower index and was released earlier, so only the shorter list, one box
    // against two, can pick 1.
    EXPECT_EQ(r.Choose(), 1);
    EXPECT_EQ(r.Missing(1).size(), 1u);
}

TEST(Repairs, ATwoBufferSurfaceGrowsOnlyWhenAskedAndNeverPastTheLimit) {
    Repairs r(2);
    for (int i : {0, 1}) {
        ASSERT_EQ(r.Choose(), i);
        r.Drawn(i, {});
    }
    EXPECT_EQ(r.Choose(), -1);   // both held: the frame waits
    // Raises the limit from 2 to 3. The argument is a ceiling, so the same call further down
    // changes nothing.
    r.AllowOneMore(3);
    ASSERT_EQ(r.Choose(), 2);
    r.Drawn(2, {});
    r.AllowOneMore(3);
    EXPECT_EQ(r.Choose(), -1);
    EXPECT_EQ(r.Most(), 3);
}

TEST(Repairs, AListTooLongBecomesOneWholeCopy) {
    Repairs r(2);
    r.Choose();
    r.Drawn(0, {});
    r.Choose();
    r.Drawn(1, {});
    r.Released(0);
    const std::vector<Rect> many(5000, Rect{1, 1, 1, 1});
    r.Released(1);
    // Buffer 0 is not redrawn, so it would have to take on all 5000 boxes. Its list is emptied
    // instead and MissesAll turns true; ask MissesAll first, since an empty list alone looks like
    // a buffer that lacks nothing.
    r.Drawn(1, many);
    EXPECT_TRUE(r.MissesAll(0));
    EXPECT_TRUE(r.Missing(0).empty());
}

}  // namespace

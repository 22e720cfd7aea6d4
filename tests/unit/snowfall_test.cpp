/*
 * Runs the snow tick and the move detector on fixed input and compares the outcome exactly. Random
 * values come from a script and drawing goes into a list of strings, which pins down how many
 * values a tick takes and in what order. After the clear, a tick walks the served slots: an active
 * one is drawn where it stands, then moved, for one value; the first free one is started, for
 * three.
 */
#include "saver/snowfall.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

// Stands outside the unnamed namespace so that gtest and the standard containers can find it
// through the type of its operands.
bool operator==(const Flake& a, const Flake& b) {
    return a.X == b.X && a.Y == b.Y && a.Speed == b.Speed && a.Radius == b.Radius;
}
std::ostream& operator<<(std::ostream& os, const Flake& f) {
    return os << "{X " << f.X << ", Y " << f.Y << ", Speed " << int(f.Speed) << ", Radius " << int(f.Radius) << "}";
}

namespace {

// Hands out exactly the values a test expects the tick to take, in order.
struct ScriptedRandom {
    std::deque<double> values;

    ScriptedRandom(std::initializer_list<double> v) : values(v) {}
    ScriptedRandom& Then(int count, double value) {
        values.insert(values.end(), count, value);
        return *this;
    }
    double operator()() {
        // A nonfatal failure and a usable value let the tick run to its end; taking the front of
        // an empty deque would be undefined.
        if (values.empty()) {
            ADD_FAILURE() << "the tick took more random values than scripted";
            return 0.5;
        }
        const double v = values.front();
        values.pop_front();
        return v;
    }
};

struct RecordingCanvas {
    std::vector<std::string> calls;
    void Clear() { calls.push_back("clear"); }
    void Disc(int16_t x, int16_t y, uint8_t radius) {
        calls.push_back("disc " + std::to_string(x) + "," + std::to_string(y) + " r" + std::to_string(radius));
    }
};

std::string DiscAt(int x, int y, int r) {
    return "disc " + std::to_string(x) + "," + std::to_string(y) + " r" + std::to_string(r);
}

// Runs one tick and checks that every scripted value was used.
std::vector<std::string> RunTick(FlakeField& field, uint8_t mode, int w, int h, ScriptedRandom rnd) {
    RecordingCanvas canvas;
    // Tick must take rnd by reference, or the check below would still see the whole script.
    Tick(field, mode, w, h, rnd, canvas);
    EXPECT_TRUE(rnd.values.empty()) << rnd.values.size() << " scripted random values left over";
    return canvas.calls;
}

// Slots that fall slowly from far above, so they stay active and each takes one value per tick.
void FillFalling(FlakeField& field, int from, int to) {
    // From -1000 at speed 1 a slot needs over a thousand ticks to pass the bottom, so none is
    // freed during a test. A value of 0.5 leaves X unchanged.
    for (int i = from; i < to; ++i) field[i] = {int16_t(i), -1000, 1, 1};
}

// The top end of the random range, used to show that results stay below their bound: a width of
// 800 gives X 799.
const double JustBelowOne = std::nextafter(1.0, 0.0);

TEST(SnowTick, FirstTickStartsSlotZeroWithThreeValuesAndDrawsNothing) {
    FlakeField field{};
    // 0.25 × 800 gives X 200; 0.7 × 3 = 2.1 gives speed 2 + 1; 0.35 × 10 = 3.5 gives radius 3 + 1.
    // The new flake is first drawn in the next tick.
    const auto calls = RunTick(field, 3, 800, 600, {0.25, 0.7, 0.35});
    EXPECT_EQ(calls, std::vector<std::string>{"clear"});
    EXPECT_EQ(field[0], (Flake{200, -10, 3, 4}));
    for (int i = 1; i < FlakeSlots; ++i) ASSERT_EQ(field[i], Flake{}) << "slot " << i;
}

TEST(SnowTick, SecondTickDrawsSlotZeroAtMinusTenThenWobblesItThenStartsSlotOne) {
    FlakeField field{};
    RunTick(field, 3, 800, 600, {0.25, 0.7, 0.35});
    // Slot 0 takes 0.9, a step of +1, and the other three start slot 1. The disc is at Y -10
    // because drawing comes before the move to -7.
    const auto calls = RunTick(field, 3, 800, 600, {0.9, 0.1, 0.0, JustBelowOne});
    EXPECT_EQ(calls, (std::vector<std::string>{"clear", DiscAt(200, -10, 4)}));
    EXPECT_EQ(field[0], (Flake{201, -7, 3, 4}));
    EXPECT_EQ(field[1], (Flake{80, -10, 1, 10}));
    EXPECT_EQ(field[2], Flake{});
}

TEST(SnowTick, RandomValuesAreTakenInSlotOrderOnePerDiscThreeForTheStart) {
    FlakeField field{};
    field[0] = {10, 20, 1, 2};
    field[1] = {30, 40, 2, 3};
    field[3] = {50, 60, 3, 4};
    FillFalling(field, 4, 50);
    // Slot 0 takes 0.0, slot 1 takes 0.5, free slot 2 takes the next three and slot 3 the last
    // 0.9. The 46 added below go to slots 4 to 49.
    ScriptedRandom rnd{0.0, 0.5, 0.3, 0.9, 0.25, 0.9};
    const auto calls = RunTick(field, 1, 100, 1000, rnd.Then(46, 0.5));
    EXPECT_EQ(field[0], (Flake{9, 21, 1, 2}));
    EXPECT_EQ(field[1], (Flake{30, 42, 2, 3}));
    EXPECT_EQ(field[2], (Flake{30, -10, 5, 3}));
    EXPECT_EQ(field[3], (Flake{51, 63, 3, 4}));
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[0], "clear");
    EXPECT_EQ(calls[1], DiscAt(10, 20, 2));
    EXPECT_EQ(calls[2], DiscAt(30, 40, 3));
    EXPECT_EQ(calls[3], DiscAt(50, 60, 4));
}

TEST(SnowTick, ModeZeroOnlyClearsAndTakesNoValues) {
    FlakeField field{};
    FillFalling(field, 0, 10);
    const FlakeField before = field;
    EXPECT_EQ(RunTick(field, 0, 800, 600, {}), std::vector<std::string>{"clear"});
    EXPECT_EQ(field, before);
}

TEST(SnowTick, ServesModeTimesFiftySlotsAndNeverMoreThanTheField) {
    struct Case {
        uint8_t mode;
        int served;
    };
    // The cap shows at mode 6, where 6 × 50 = 300 exceeds 250 slots, and at 255, where a product
    // kept in eight bits would wrap.
    for (const Case& c : {Case{1, 50}, Case{3, 150}, Case{5, 250}, Case{6, 250}, Case{255, 250}}) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        // Served slots all active, so nothing starts; a free slot past them would be started if served.
        FlakeField field{};
        FillFalling(field, 0, c.served);
        for (int i = c.served; i < FlakeSlots; ++i) field[i] = {7777, 7777, 0, 77};
        const FlakeField before = field;
        const auto calls = RunTick(field, c.mode, 800, 600, ScriptedRandom{}.Then(c.served, 0.5));
        EXPECT_EQ(calls.size(), 1u + c.served);
        for (int i = 0; i < FlakeSlots; ++i) {
            const Flake expected = i < c.served ? Flake{int16_t(i), -999, 1, 1} : before[i];
            ASSERT_EQ(field[i], expected) << "slot " << i;
        }
    }
}

TEST(SnowTick, FlakeAtExactlyHeightIsDrawnOnceMoreAndFreedOnlyPastIt) {
    FlakeField field{};
    field[0] = {5, 98, 2, 3};
    FillFalling(field, 1, 50);

    auto calls = RunTick(field, 1, 100, 100, ScriptedRandom{0.5}.Then(49, 0.5));
    EXPECT_EQ(calls[1], DiscAt(5, 98, 3));
    EXPECT_EQ(field[0], (Flake{5, 100, 2, 3}));

    calls = RunTick(field, 1, 100, 100, ScriptedRandom{0.5}.Then(49, 0.5));
    EXPECT_EQ(calls[1], DiscAt(5, 100, 3));
    // 102 is past the height of 100, so the speed becomes 0, which is what marks a slot as free.
    EXPECT_EQ(field[0].Y, 102);
    EXPECT_EQ(field[0].Speed, 0);

    // Free now, and the first free slot: started again, not drawn.
    calls = RunTick(field, 1, 100, 100, ScriptedRandom{0.5, 0.0, 0.0}.Then(49, 0.5));
    EXPECT_EQ(calls[1], DiscAt(1, -998, 1));
    EXPECT_EQ(field[0], (Flake{50, -10, 1, 1}));
}

TEST(SnowTick, SlotFreedInATickIsNotRestartedButALaterFreeSlotIs) {
    FlakeField field{};
    field[0] = {5, 100, 1, 3};
    field[2] = {7, 104, 0, 5};   // fell out in an earlier tick
    FillFalling(field, 3, 50);
    // Slot 0 is still active when its turn comes, so it takes one value and moves to 101, past the
    // height. Slot 1 then takes three for the only start of this tick, and slot 2 takes none.
    RunTick(field, 1, 100, 100, ScriptedRandom{0.5, 0.3, 0.0, 0.0}.Then(47, 0.5));
    EXPECT_EQ(field[0], (Flake{5, 101, 0, 3}));
    EXPECT_EQ(field[1], (Flake{30, -10, 1, 1}));
    EXPECT_EQ(field[2], (Flake{7, 104, 0, 5})) << "a second start in the same tick";
}

// The expected values follow X = floor(r1 × w), speed = floor(r2 × h / 200) + 1 and radius =
// floor(r3 × 10) + 1. At height 1080 with r2 just below one, 5.4 is cut to 5 and the speed is 6.
TEST(SnowTick, StartTakesXSpeedAndRadiusFromTheirValuesAndTheArea) {
    struct Case {
        int w, h;
        double r1, r2, r3;
        Flake expected;
    };
    const Case cases[] = {
        {800, 600, 0.0, 0.0, 0.0, {0, -10, 1, 1}},
        {800, 600, JustBelowOne, JustBelowOne, JustBelowOne, {799, -10, 3, 10}},
        {1024, 768, 0.5, JustBelowOne, 0.95, {512, -10, 4, 10}},
        {1920, 1080, 0.5, JustBelowOne, 0.5, {960, -10, 6, 6}},
        {1920, 1080, 0.5, 0.5, 0.5, {960, -10, 3, 6}},
        {320, 199, 0.5, JustBelowOne, 0.5, {160, -10, 1, 6}},
        {320, 100, 0.5, JustBelowOne, 0.5, {160, -10, 1, 6}},
        {320, 200, 0.5, JustBelowOne, 0.5, {160, -10, 1, 6}},
        {320, 200, 0.5, 0.5, 0.5, {160, -10, 1, 6}},
        {320, 400, 0.5, 0.5, 0.5, {160, -10, 2, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("w " + std::to_string(c.w) + " h " + std::to_string(c.h) + " r2 " + std::to_string(c.r2));
        FlakeField field{};
        RunTick(field, 1, c.w, c.h, {c.r1, c.r2, c.r3});
        EXPECT_EQ(field[0], c.expected);
    }
}

TEST(SnowTick, WobbleIsFloorOfThreeRMinusOne) {
    struct Case {
        double r;
        int step;
    };
    // The values lie on both sides of the thirds: 0.33 × 3 = 0.99 gives -1, 0.34 × 3 = 1.02 gives
    // 0, 0.67 × 3 = 2.01 gives 1.
    for (const Case& c : {Case{0.0, -1}, Case{0.33, -1}, Case{0.34, 0}, Case{0.6666, 0}, Case{0.67, 1},
                          Case{0.9999, 1}, Case{JustBelowOne, 1}}) {
        SCOPED_TRACE("r " + std::to_string(c.r));
        FlakeField field{};
        field[0] = {100, 50, 4, 2};
        FillFalling(field, 1, 50);
        RunTick(field, 1, 800, 600, ScriptedRandom{c.r}.Then(49, 0.5));
        EXPECT_EQ(field[0], (Flake{int16_t(100 + c.step), 54, 4, 2}));
    }
}

TEST(MoveDetector, EndsAtTheThirdMoveInARowToANewPosition) {
    struct Event {
        float x, y;
        bool ends;
    };
    struct Case {
        const char* what;
        std::vector<Event> events;
        int moveCount;
    };
    // Each event is compared only with the position before it, which starts as (0, 0). In the
    // repeated case the second (2, 2) sets the count to 0, and the two events after it bring it to
    // 2.
    const Case cases[] = {
        {"first event at (0, 0) is no move", {{0, 0, false}}, 0},
        {"first event elsewhere is a move", {{5, 0, false}}, 1},
        {"first event below (0, 0) is a move", {{0, 5, false}}, 1},
        {"three moves", {{1, 1, false}, {2, 1, false}, {2, 2, true}}, 3},
        {"first at (0, 0), then three moves", {{0, 0, false}, {1, 0, false}, {2, 0, false}, {3, 0, true}}, 3},
        {"a repeated position starts the count again",
         {{1, 1, false}, {2, 2, false}, {2, 2, false}, {3, 3, false}, {4, 4, false}},
         2},
        {"back and forth counts as moves", {{1, 1, false}, {2, 2, false}, {1, 1, true}}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MoveDetector detector;
        for (const Event& e : c.events) EXPECT_EQ(detector.Moved(e.x, e.y), e.ends) << e.x << "," << e.y;
        EXPECT_EQ(detector.MoveCount, c.moveCount);
    }
}

TEST(MoveDetector, TheEndingMoveIsNotNoted) {
    MoveDetector detector;
    detector.Moved(1, 1);
    detector.Moved(2, 3);
    ASSERT_TRUE(detector.Moved(4, 5));
    // The third move returns true without storing its position, so (2, 3) is still the last one.
    EXPECT_EQ(detector.LastX, 2.0f);
    EXPECT_EQ(detector.LastY, 3);
}

}  // namespace

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sprite/modSPRITE.h"

using modSPRITE::PlanScroll;
using modSPRITE::WrapOffset;

namespace {

using Copies = std::vector<std::string>;

std::string Copy(int targetX, int targetY, int width, int height, int sourceX, int sourceY) {
    return "to (" + std::to_string(targetX) + "," + std::to_string(targetY) + ") " + std::to_string(width) + "x" +
           std::to_string(height) + " from (" + std::to_string(sourceX) + "," + std::to_string(sourceY) + ")";
}

Copies Plan(int ox, int oy, double tw, double th, double sw, double sh) {
    const modSPRITE::ScrollCopies plan = PlanScroll(int16_t(ox), int16_t(oy), tw, th, sw, sh);
    Copies copies;
    for (int i = 0; i < plan.Count; ++i) {
        const modSPRITE::ScrollCopy& c = plan.Copies[std::size_t(i)];
        copies.push_back(Copy(c.TargetX, c.TargetY, c.Width, c.Height, c.SourceX, c.SourceY));
    }
    return copies;
}

TEST(WrapOffset, MovesByTheStepAndWrapsIntoTheRangeFromZeroToTheSourceSize) {
    struct Case {
        int offset, step;
        double size;
        int expected;
    } cases[] = {
        {0, 10, 640, 10},
        {635, 10, 640, 5},
        {0, -1, 640, 639},
        {630, 10, 640, 640},   // landing on the size is not past it
        {640, 1, 640, 1},
        {0, -640, 640, 0},
        {0, 0, 640, 0},
        {640, 0, 640, 640},
        {317, 0, 640, 317},
        {5, -5, 480, 0},
        // Steps larger than the source wrap until the offset is back in range.
        {0, 1500, 640, 220},
        {0, -1500, 640, 420},
        {600, 1320, 640, 640},
        {10, -1290, 640, 0},
        // A fractional size comes back to the nearest whole number, halves to even.
        {635, 10, 640.5, 4},
        {0, -1, 640.5, 640},
        // A source without size leaves nothing to scroll over.
        {0, 0, 0, 0},
        {7, 5, 0, 0},
        {7, -20, 0, 0},
        // A source below one pixel still ends the wrap, in range.
        {2, 0, 0.5, 0},
        {-3, 0, 0.25, 0},
        // Offsets and steps at the ends of 16 bits: the sum is taken whole, then wrapped.
        {32767, 32767, 1, 1},
        {-32768, -32768, 1, 0},
        {32767, 32767, 32767, 32767},
        {32767, 1, 32767, 1},
        {-32768, -32768, 32767, 32765},
        {0, -32768, 65535, 32767},
        // A source wider than 16 bits: the offset is held at the end of the range.
        {32767, 32767, 100000, 32767},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WrapOffset(int16_t(c.offset), int16_t(c.step), c.size), c.expected)
            << c.offset << " by " << c.step << " over " << c.size;
}

// A 640 × 480 source on a 320 × 240 target.
TEST(PlanScroll, EachCaseGivesItsCopiesInOrder) {
    struct Case {
        const char* what;
        int ox, oy;
        Copies expected;
    } cases[] = {
        {"at the start", 0, 0, {Copy(0, 0, 320, 240, 0, 0)}},
        {"inside", 10, 0, {Copy(0, 0, 320, 240, 10, 0)}},
        {"reaching the last column exactly", 320, 0, {Copy(0, 0, 320, 240, 320, 0)}},
        {"reaching the last row exactly", 0, 240, {Copy(0, 0, 320, 240, 0, 240)}},
        {"reaching both exactly", 320, 240, {Copy(0, 0, 320, 240, 320, 240)}},
        {"one column past", 321, 0, {Copy(0, 0, 319, 240, 321, 0), Copy(319, 0, 1, 240, 0, 0)}},
        {"at the last column", 639, 0, {Copy(0, 0, 1, 240, 639, 0), Copy(1, 0, 319, 240, 0, 0)}},
        {"on the right edge", 640, 0, {Copy(0, 0, 0, 240, 640, 0), Copy(0, 0, 320, 240, 0, 0)}},
        {"past the bottom", 5, 300, {Copy(0, 0, 320, 180, 5, 300), Copy(0, 180, 320, 60, 5, 0)}},
        {"on the bottom edge", 0, 480, {Copy(0, 0, 320, 0, 0, 480), Copy(0, 0, 320, 240, 0, 0)}},
        {"past both",
         600,
         400,
         {Copy(0, 0, 40, 80, 600, 400), Copy(40, 0, 280, 80, 0, 400), Copy(40, 80, 280, 160, 0, 0),
          Copy(0, 80, 40, 160, 600, 0)}},
        {"on both edges",
         640,
         480,
         {Copy(0, 0, 0, 0, 640, 480), Copy(0, 0, 320, 0, 0, 480), Copy(0, 0, 320, 240, 0, 0),
          Copy(0, 0, 0, 240, 640, 0)}},
    };
    for (const Case& c : cases) EXPECT_EQ(Plan(c.ox, c.oy, 320, 240, 640, 480), c.expected) << c.what;
}

// However the offsets stand, the pieces cover every target pixel exactly once, each with the source
// pixel that the endlessly repeated background has there.
TEST(PlanScroll, PiecesTileTheTargetWithTheRepeatedSource) {
    struct Geometry {
        int tw, th, sw, sh;
        std::vector<std::pair<int, int>> offsets;   // empty: every offset from 0 to the size
    } geometries[] = {
        {4, 3, 7, 5, {}},
        {7, 5, 7, 5, {}},
        {1, 1, 7, 5, {}},
        {320, 240, 640, 480, {{0, 0}, {10, 0}, {320, 240}, {600, 400}, {639, 479}, {640, 480}, {0, 479}}},
    };
    for (const Geometry& g : geometries) {
        std::vector<std::pair<int, int>> offsets = g.offsets;
        if (offsets.empty())
            for (int ox = 0; ox <= g.sw; ++ox)
                for (int oy = 0; oy <= g.sh; ++oy) offsets.push_back({ox, oy});
        for (auto [ox, oy] : offsets) {
            SCOPED_TRACE(testing::Message() << g.tw << "x" << g.th << " over " << g.sw << "x" << g.sh << " from ("
                                            << ox << "," << oy << ")");
            const modSPRITE::ScrollCopies plan = PlanScroll(int16_t(ox), int16_t(oy), g.tw, g.th, g.sw, g.sh);
            std::vector<int> covered(std::size_t(g.tw * g.th), 0);
            int misplaced = 0;
            for (int i = 0; i < plan.Count; ++i) {
                const modSPRITE::ScrollCopy& c = plan.Copies[std::size_t(i)];
                for (int dy = 0; dy < c.Height; ++dy)
                    for (int dx = 0; dx < c.Width; ++dx) {
                        const int tx = c.TargetX + dx, ty = c.TargetY + dy, sx = c.SourceX + dx, sy = c.SourceY + dy;
                        if (tx < 0 || ty < 0 || tx >= g.tw || ty >= g.th || sx < 0 || sy < 0 || sx >= g.sw ||
                            sy >= g.sh || sx != (ox + tx) % g.sw || sy != (oy + ty) % g.sh) {
                            ++misplaced;
                            continue;
                        }
                        ++covered[std::size_t(ty * g.tw + tx)];
                    }
            }
            EXPECT_EQ(misplaced, 0);
            EXPECT_EQ(covered, std::vector<int>(std::size_t(g.tw * g.th), 1));
        }
    }
}

// Sizes at the ends of 16 bits give pieces within 16 bits; larger sizes are held at the end.
TEST(PlanScroll, SizesAtTheSixteenBitLimitsGivePiecesWithinRange) {
    EXPECT_EQ(Plan(32767, 32767, 32767, 32767, 32767, 32767),
              (Copies{Copy(0, 0, 0, 0, 32767, 32767), Copy(0, 0, 32767, 0, 0, 32767), Copy(0, 0, 32767, 32767, 0, 0),
                      Copy(0, 0, 0, 32767, 32767, 0)}));
    EXPECT_EQ(Plan(0, 0, 32767, 32767, 32767, 32767), (Copies{Copy(0, 0, 32767, 32767, 0, 0)}));
    EXPECT_EQ(Plan(1, 0, 100000, 1, 1, 1), (Copies{Copy(0, 0, 0, 1, 1, 0), Copy(0, 0, 32767, 1, 0, 0)}));
}

// Past the source's edge the plan still asks for the table's pieces; the copy leaves what lies past
// the source untouched.
TEST(PlanScroll, ATargetLargerThanTheSourceGetsTheTablesPiecesAsGiven) {
    EXPECT_EQ(Plan(0, 0, 800, 240, 640, 480), (Copies{Copy(0, 0, 640, 240, 0, 0), Copy(640, 0, 160, 240, 0, 0)}));
    EXPECT_EQ(Plan(100, 0, 320, 600, 640, 480), (Copies{Copy(0, 0, 320, 480, 100, 0), Copy(0, 480, 320, 120, 100, 0)}));
    EXPECT_EQ(Plan(0, 0, 20, 10, 8, 6), (Copies{Copy(0, 0, 8, 6, 0, 0), Copy(8, 0, 12, 6, 0, 0), Copy(8, 6, 12, 4, 0, 0),
                                                Copy(0, 6, 8, 4, 0, 0)}));
}

}  // namespace

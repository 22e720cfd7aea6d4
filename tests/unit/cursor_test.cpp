#include <gtest/gtest.h>

#include "sprite/modSPRITE.h"

namespace {

using modSPRITE::CursorGeometry;
using modSPRITE::CursorOverImage;

// A form at 1500, 1500 twips, 320 × 240 pixels outside and 312 × 213 inside, at 15 twips a pixel,
// with a 32 × 32 image at 10, 20: borders of 4, a caption of 19, the image at 114, 143 on the screen.
CursorGeometry Example(int32_t x, int32_t y) {
    return {x, y, 15, 15, 1500, 1500, 320 * 15, 240 * 15, 312, 213, 10, 20, 32, 32};
}

TEST(CursorOverImage, OnlyPointsStrictlyInsideTheImageCount) {
    struct Case {
        int32_t x, y;
        int16_t over;
    } cases[] = {
        {115, 144, -1}, {145, 174, -1},                                 // just inside both corners
        {114, 150, 0},  {146, 150, 0},  {120, 143, 0}, {120, 175, 0},   // on or past an edge
        {130, 100, 0},  {0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(CursorOverImage(Example(c.x, c.y)), c.over);
    }
}

TEST(CursorOverImage, BorderIsHalfTheRoundedWidthDifference) {
    // Outer widths 9, 8.5 and 9.5 pixels wider than the drawing area give borders of 4, 4 and 5.
    struct Case {
        double extraPixels;
        int32_t firstInside;   // the image's left edge is 100 + border + 10, so this is one past it
    } cases[] = {{9, 115}, {8.5, 115}, {9.5, 116}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extraPixels);
        CursorGeometry g = Example(0, 160);
        g.FormWidth = (312 + c.extraPixels) * 15;
        g.CursorX = c.firstInside - 1;
        EXPECT_EQ(CursorOverImage(g), 0);
        g.CursorX = c.firstInside;
        EXPECT_EQ(CursorOverImage(g), -1);
    }
}

TEST(CursorOverImage, ABorderlessFormPlacesTheImageAtItsOwnPosition) {
    CursorGeometry g = Example(0, 0);
    g.FormWidth = 312 * 15, g.FormHeight = 213 * 15;   // outer size equals the drawing area
    g.CursorX = 111, g.CursorY = 121;                  // 100 + 10 + 1, 100 + 20 + 1
    EXPECT_EQ(CursorOverImage(g), -1);
    g.CursorX = 110;
    EXPECT_EQ(CursorOverImage(g), 0);
}

TEST(CursorOverImage, ImagesOfSizeZeroOrOneAreNeverUnderTheCursor) {
    for (double size : {0.0, 1.0})
        for (int32_t dx = -1; dx <= 2; ++dx)
            for (int32_t dy = -1; dy <= 2; ++dy) {
                CursorGeometry g = Example(114 + dx, 143 + dy);
                g.ImageWidth = g.ImageHeight = size;
                EXPECT_EQ(CursorOverImage(g), 0) << size << " " << dx << "," << dy;
            }
}

TEST(CursorOverImage, AScreenTooFineForWholeTwipsGivesFalse) {
    CursorGeometry g = Example(120, 150);
    g.TwipsPerPixelX = 0.4;
    EXPECT_EQ(CursorOverImage(g), 0);
}

}  // namespace

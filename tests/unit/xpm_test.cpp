/*
 * Reads XPM images from string arrays and checks size, pixels and colour order, or that there are
 * no pixels when reading fails.
 */
#include "platform/xpm.h"

#include <gtest/gtest.h>

#include "settings/snowflake_icon.h"

namespace {

TEST(ReadXpm, GivesThePixelsInTheSurfaceColourOrderAndNoneAsTransparent) {
    // The header gives width, height, number of colours and characters per pixel. Red, #FF0000 in
    // the text, becomes 0x0000FF, as the surface keeps red in the low byte.
    static const char* const image[] = {"3 2 3 1", ". c None", "r c #FF0000", "b c #0000FF", "r.b", "bbr"};
    const platform::PointerImage read = platform::ReadXpm(image);
    ASSERT_EQ(read.Width, 3);
    ASSERT_EQ(read.Height, 2);
    const platform::Colour r = 0x0000FF, b = 0xFF0000, none = platform::TransparentPixel;
    EXPECT_EQ(read.Pixels, (std::vector<platform::Colour>{r, none, b, b, b, r}));
}

TEST(ReadXpm, AnImageItCannotReadHasNoPixels) {
    // Each image breaks one thing: numbers in the header, a colour in hex, a pixel found in the
    // table, a row of full width.
    static const char* const badHeader[] = {"x y"};
    static const char* const unknownColour[] = {"1 1 1 1", ". c red", "."};
    static const char* const unknownPixel[] = {"1 1 1 1", ". c #000000", "x"};
    static const char* const shortRow[] = {"2 1 1 1", ". c #000000", "."};
    for (const char* const* image : {badHeader, unknownColour, unknownPixel, shortRow})
        EXPECT_TRUE(platform::ReadXpm(image).Pixels.empty());
    EXPECT_TRUE(platform::ReadXpm(nullptr).Pixels.empty());
}

TEST(ReadXpm, ReadsTheDialogsIconInBothSizes) {
    for (auto [image, size] : {std::pair{SnowflakeIcon32, 32}, std::pair{SnowflakeIcon16, 16}}) {
        const platform::PointerImage read = platform::ReadXpm(image);
        EXPECT_EQ(read.Width, size);
        EXPECT_EQ(read.Pixels.size(), std::size_t(size * size));
    }
}

}  // namespace

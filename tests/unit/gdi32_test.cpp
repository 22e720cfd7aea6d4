/*
 * Exercises BitBlt, SetPixel and GetPixel on small in-memory surfaces and compares every pixel of
 * the result with a table. Most tests write a picture of letters with Paint, copy a block and read
 * the surface back with PictureOf; where blended values have no letter, PixelsOf gives the raw
 * colours. Both ways go through SetPixel and GetPixel, so a fault in those two can show up as
 * failures in the copy tests. The Pixels tests check the two on their own, once against the stored
 * words themselves.
 */
#include "platform/gdi32.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using namespace platform;

namespace {

// Pictures are rows of characters: '.' black, '#' white, and each letter a colour of its own.
COLORREF ColourOf(char c) {
    if (c == '.') return 0;
    if (c == '#') return 0xFFFFFF;
    // 'a' becomes 0x400161 and 'b' 0x400262. The fixed 0x40 in the top channel keeps every letter
    // apart from black and white.
    return 0x400000 | COLORREF(c - 'a' + 1) << 8 | COLORREF(c);
}

// Finds the letter by trying each one through ColourOf, so the two cannot drift apart.
char CharOf(COLORREF colour) {
    for (char c : std::string(".#abcdefghijklmnopqrstuvwxyz"))
        if (ColourOf(c) == colour) return c;
    // A colour outside the alphabet, such as two letters blended, becomes '?', which no expected
    // picture contains, so the comparison fails visibly.
    return '?';
}

using Picture = std::vector<std::string>;

// Starts at the top left corner and touches only the pixels the rows cover; the rest keep the
// surface's fill.
void Paint(Surface& s, const Picture& rows) {
    for (int y = 0; y < int(rows.size()); ++y)
        for (int x = 0; x < int(rows[std::size_t(y)].size()); ++x) SetPixel(s.hdc(), x, y, ColourOf(rows[std::size_t(y)][std::size_t(x)]));
}

Picture PictureOf(Surface& s) {
    Picture rows;
    for (int y = 0; y < s.Height(); ++y) {
        std::string row;
        for (int x = 0; x < s.Width(); ++x) row += CharOf(GetPixel(s.hdc(), x, y));
        rows.push_back(row);
    }
    return rows;
}

// Row by row from the top, so a uniform 2 × 2 surface equals a vector of four equal colours.
std::vector<COLORREF> PixelsOf(Surface& s) {
    std::vector<COLORREF> pixels;
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x) pixels.push_back(GetPixel(s.hdc(), x, y));
    return pixels;
}

TEST(RasterOperations, EachOperationCombinesWholePixelsBitByBit) {
    struct Case {
        uint32_t rop;
        // By channel, 0xF0 with 0xCC, 0xAA and 0x55 gives 0xC0, 0xA0 and 0x50 under AND, and 0xFC,
        // 0xFA and 0xF5 under OR. White is neutral for AND and black for OR, which the mask
        // technique in the next test relies on.
        COLORREF destination, source, expected;
    } cases[] = {
        {SRCCOPY, 0xF0F0F0, 0xCCAA55, 0xCCAA55},
        {SRCCOPY, 0xFFFFFF, 0x000000, 0x000000},
        {SRCAND, 0xF0F0F0, 0xCCAA55, 0xC0A050},
        {SRCAND, 0x123456, 0xFFFFFF, 0x123456},
        {SRCAND, 0x123456, 0x000000, 0x000000},
        {SRCPAINT, 0xF0F0F0, 0xCCAA55, 0xFCFAF5},
        {SRCPAINT, 0x123456, 0x000000, 0x123456},
        {SRCPAINT, 0x0000FF, 0xFF0000, 0xFF00FF},
    };
    for (const Case& c : cases) {
        Surface destination(2, 2, c.destination), source(2, 2, c.source);
        EXPECT_NE(BitBlt(destination.hdc(), 0, 0, 2, 2, source.hdc(), 0, 0, c.rop), 0);
        EXPECT_EQ(PixelsOf(destination), std::vector<COLORREF>(4, c.expected))
            << std::hex << "rop " << c.rop << ", " << c.destination << " with " << c.source;
    }
}

// A 2 × 2 sprite drawn through its mask at (1, 1) on a 4 × 4 picture of sixteen letters.
TEST(RasterOperations, AMaskThenAnImageShowTheImageOnlyWhereItIsOpaque) {
    const Picture background{"abcd", "efgh", "ijkl", "mnop"};
    struct Case {
        const char* what;
        // In the mask white keeps the background and black clears it. The image must be black
        // wherever the mask is white, or its bits would mix into the background. In "keyed", f and
        // k are cleared and become x and y, while g and j stay.
        Picture mask, image, expected;
    } cases[] = {
        {"keyed", {".#", "#."}, {"x.", ".y"}, {"abcd", "exgh", "ijyl", "mnop"}},
        {"all transparent", {"##", "##"}, {"..", ".."}, background},
        {"all opaque", {"..", ".."}, {"xz", "wy"}, {"abcd", "exzh", "iwyl", "mnop"}},
    };
    for (const Case& c : cases) {
        Surface destination(4, 4), mask(2, 2), image(2, 2);
        Paint(destination, background);
        Paint(mask, c.mask);
        Paint(image, c.image);
        // The mask has to go first: applied after the image, its black pixels would wipe out what
        // the image had just drawn.
        BitBlt(destination.hdc(), 1, 1, 2, 2, mask.hdc(), 0, 0, SRCAND);
        BitBlt(destination.hdc(), 1, 1, 2, 2, image.hdc(), 0, 0, SRCPAINT);
        EXPECT_EQ(PictureOf(destination), c.expected) << c.what;
    }
}

// A 3 × 3 source of the letters a to i copied onto a black 4 × 4 destination.
TEST(RasterOperations, CopiesAreClippedToTheDestinationAndToTheSource) {
    const Picture untouched(4, "....");
    struct Case {
        const char* what;
        // Cutting off part of the block must move the source start by the same amount. At x = -1
        // the source's first column falls outside, so column 0 receives b, not a. With source -1,
        // -1 and target 1, 1 the first source pixel that exists, a, lands at 2, 2.
        int x, y, width, height, sourceX, sourceY;
        Picture expected;
    } cases[] = {
        {"inside", 1, 1, 2, 2, 0, 0, {"....", ".ab.", ".de.", "...."}},
        {"left of the edge", -1, 0, 3, 3, 0, 0, {"bc..", "ef..", "hi..", "...."}},
        {"above the edge", 0, -2, 3, 3, 0, 0, {"ghi.", "....", "....", "...."}},
        {"past the right edge", 2, 1, 3, 3, 0, 0, {"....", "..ab", "..de", "..gh"}},
        {"past the bottom edge", 0, 3, 3, 3, 0, 0, {"....", "....", "....", "abc."}},
        {"over every edge", -1, -1, 9, 9, 0, 0, {"ef..", "hi..", "....", "...."}},
        {"wholly left", -3, 0, 3, 3, 0, 0, untouched},
        {"wholly above", 0, -3, 3, 3, 0, 0, untouched},
        {"wholly right", 4, 0, 3, 3, 0, 0, untouched},
        {"wholly below", 0, 4, 3, 3, 0, 0, untouched},
        {"far outside", 32767, 32767, 32767, 32767, 0, 0, untouched},
        {"far outside, huge block", INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0, 0, untouched},
        {"source partly past its right and bottom", 0, 0, 4, 4, 1, 1, {"ef..", "hi..", "....", "...."}},
        {"source partly before its start", 1, 1, 3, 3, -1, -1, {"....", "....", "..ab", "..de"}},
        {"source wholly outside", 0, 0, 3, 3, 3, 0, untouched},
        {"source wholly before its start", 0, 0, 3, 3, 0, -3, untouched},
        {"zero width", 0, 0, 0, 3, 0, 0, untouched},
        {"zero height", 0, 0, 3, 0, 0, 0, untouched},
        {"negative width", 2, 0, -2, 3, 0, 0, untouched},
        {"negative height", 0, 2, 3, -2, 0, 0, untouched},
        {"negative both", 3, 3, -3, -3, 0, 0, untouched},
    };
    for (const Case& c : cases) {
        Surface destination(4, 4), source(3, 3);
        Paint(source, {"abc", "def", "ghi"});
        BitBlt(destination.hdc(), c.x, c.y, c.width, c.height, source.hdc(), c.sourceX, c.sourceY, SRCCOPY);
        EXPECT_EQ(PictureOf(destination), c.expected) << c.what;
    }
}

// Within one surface a block moved onto itself arrives as it was before the move began, whichever
// way it goes.
TEST(RasterOperations, ACopyWithinOneSurfaceActsAsFromASnapshot) {
    const Picture start{"abcd", "efgh", "ijkl", "mnop"};
    struct Case {
        const char* what;
        // Copying in place in a fixed direction would smear. For "right", going left to right
        // would turn "abcd" into "aaaa" instead of "aabc"; for "left", going right to left would
        // give "dddd" instead of "bcdd". "down" and "up" ask the same of the row order.
        int x, y, width, height, sourceX, sourceY;
        Picture expected;
    } cases[] = {
        {"right", 1, 0, 3, 4, 0, 0, {"aabc", "eefg", "iijk", "mmno"}},
        {"left", 0, 0, 3, 4, 1, 0, {"bcdd", "fghh", "jkll", "nopp"}},
        {"down", 0, 1, 4, 3, 0, 0, {"abcd", "abcd", "efgh", "ijkl"}},
        {"up", 0, 0, 4, 3, 0, 1, {"efgh", "ijkl", "mnop", "mnop"}},
        {"down and right", 1, 1, 3, 3, 0, 0, {"abcd", "eabc", "iefg", "mijk"}},
        {"up and left", 0, 0, 3, 3, 1, 1, {"fghd", "jklh", "nopl", "mnop"}},
        {"onto itself", 0, 0, 4, 4, 0, 0, start},
    };
    for (const Case& c : cases) {
        Surface s(4, 4);
        Paint(s, start);
        BitBlt(s.hdc(), c.x, c.y, c.width, c.height, s.hdc(), c.sourceX, c.sourceY, SRCCOPY);
        EXPECT_EQ(PictureOf(s), c.expected) << c.what;
    }
}

TEST(RasterOperations, CombiningWithinOneSurfaceAlsoReadsTheSnapshot) {
    Surface s(3, 1);
    // The pixels are 1, 2 and 4, one bit each, so a result shows which pixels went into it. The
    // last must be 4 | 2 = 6; reading the already changed middle pixel, 3, would give 7.
    for (int x = 0; x < 3; ++x) SetPixel(s.hdc(), x, 0, COLORREF(1) << x);
    BitBlt(s.hdc(), 1, 0, 2, 1, s.hdc(), 0, 0, SRCPAINT);
    EXPECT_EQ(PixelsOf(s), (std::vector<COLORREF>{1, 1 | 2, 2 | 4}));
}

TEST(RasterOperations, AMissingDeviceContextOrAnUnknownOperationDrawsNothingAndGivesZero) {
    Surface destination(2, 2, 0x123456), source(2, 2, 0xFFFFFF);
    EXPECT_EQ(BitBlt(nullptr, 0, 0, 2, 2, source.hdc(), 0, 0, SRCCOPY), 0);
    EXPECT_EQ(BitBlt(destination.hdc(), 0, 0, 2, 2, nullptr, 0, 0, SRCCOPY), 0);
    // 0x00CC0021 differs from SRCCOPY only in its lowest bit, so the whole code has to match, not
    // just its upper part.
    for (uint32_t rop : {0x00000000u, 0x00330008u /* NOTSRCCOPY */, 0x00660046u /* SRCINVERT */, 0x00CC0021u, 0x00000042u /* BLACKNESS */})
        EXPECT_EQ(BitBlt(destination.hdc(), 0, 0, 2, 2, source.hdc(), 0, 0, rop), 0) << std::hex << rop;
    EXPECT_EQ(PixelsOf(destination), std::vector<COLORREF>(4, 0x123456));
}

TEST(Pixels, AColourComesBackAsItWasSetInEveryChannel) {
    Surface s(2, 2);
    // The single-channel values show a lost or merged channel, and 0xFEFFFF shows a lost lowest
    // bit or a mix-up with white.
    for (COLORREF colour : {0x000000u, 0xFFFFFFu, 0x0000FFu, 0x00FF00u, 0xFF0000u, 0x123456u, 0xFEFFFFu}) {
        SetPixel(s.hdc(), 1, 1, colour);
        EXPECT_EQ(GetPixel(s.hdc(), 1, 1), colour) << std::hex << colour;
    }
}

// The surface is shown as RGB32, so the 0x00BBGGRR colours must cross over with their channels swapped.
TEST(Pixels, ColoursAreStoredInTheShownLayout) {
    Surface s(1, 1);
    SetPixel(s.hdc(), 0, 0, 0x0000FF);
    // Red is the low byte of a COLORREF but bits 16 to 23 of the stored word. The top byte is
    // masked out because this test sets no rule for it.
    EXPECT_EQ(s.Row(0)[0] & 0xFFFFFF, 0xFF0000u);
    // The other direction: a stored blue with its top byte set must come back without that byte,
    // as plain 0xFF0000.
    s.Row(0)[0] = 0xFF0000FF;
    EXPECT_EQ(GetPixel(s.hdc(), 0, 0), 0xFF0000u);
}

TEST(Pixels, OutsideTheSurfaceNothingIsReadOrWritten) {
    Surface s(4, 4, 0x123456);
    // Valid coordinates run from 0 to 3. On rows of four stored back to back, an unchecked y * 4 +
    // x would take 4, 0 for the pixel at 0, 1, so each axis needs its own check.
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {4, 0}, {0, 4}, {4, 4}, {-1, -1}, {INT_MIN, INT_MAX}}) {
        EXPECT_EQ(GetPixel(s.hdc(), x, y), CLR_INVALID) << x << "," << y;
        EXPECT_EQ(SetPixel(s.hdc(), x, y, 0xFFFFFF), CLR_INVALID) << x << "," << y;
    }
    EXPECT_EQ(PixelsOf(s), std::vector<COLORREF>(16, 0x123456));
    // The top byte is set, so the value cannot be confused with a 0x00BBGGRR colour, not even with
    // white.
    EXPECT_EQ(CLR_INVALID, 0xFFFFFFFFu);
}

TEST(Pixels, AMissingDeviceContextReadsAsInvalid) {
    EXPECT_EQ(GetPixel(nullptr, 0, 0), CLR_INVALID);
    EXPECT_EQ(SetPixel(nullptr, 0, 0, 0), CLR_INVALID);
}

}  // namespace

#include "platform/retained.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace {

using platform::COLORREF;
using platform::RetainedDrawing;
using platform::Surface;

constexpr COLORREF Black = 0, White = 0xFFFFFF, Red = 0x0000FF, Blue = 0xFF0000;

// The disc rule, pixel by pixel: inside when within the radius of the centre; on the outline when a
// pixel beside, above or below is not.
bool Inside(long long dx, long long dy, long long r) {
    return std::abs(dx) <= r && std::abs(dy) <= r && dx * dx + dy * dy <= r * r;
}
std::optional<COLORREF> DiscPixel(long long dx, long long dy, long long r, COLORREF outline,
                                  std::optional<COLORREF> fill) {
    if (r < 0 || !Inside(dx, dy, r)) return std::nullopt;
    const bool edge = !Inside(dx - 1, dy, r) || !Inside(dx + 1, dy, r) || !Inside(dx, dy - 1, r) || !Inside(dx, dy + 1, r);
    if (edge) return outline;
    return fill;
}

// A plain picture of what a full clear and redraw shows.
struct Reference {
    int width, height;
    std::vector<COLORREF> pixels;
    Reference(int w, int h) : width(w), height(h), pixels(std::size_t(w) * std::size_t(h), Black) {}
    COLORREF& At(int x, int y) { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
    void Cls(COLORREF back) { std::fill(pixels.begin(), pixels.end(), back); }
    void Circle(int cx, int cy, int r, COLORREF outline, std::optional<COLORREF> fill) {
        if (r < 0) return;
        const long long top = std::max<long long>(0, (long long)cy - r), bottom = std::min<long long>(height - 1, (long long)cy + r);
        const long long left = std::max<long long>(0, (long long)cx - r), right = std::min<long long>(width - 1, (long long)cx + r);
        for (long long y = top; y <= bottom; ++y)
            for (long long x = left; x <= right; ++x)
                if (auto c = DiscPixel(x - (long long)cx, y - (long long)cy, r, outline, fill)) At(int(x), int(y)) = *c;
    }
};

// A window that shows only what the changes send it.
struct Screen : platform::ChangeSink {
    int width, height;
    std::vector<COLORREF> pixels;
    Screen(int w, int h) : width(w), height(h), pixels(std::size_t(w) * std::size_t(h), 0xABCDEF) {}
    long long painted = 0;   // pixels sent, clipped to the window
    void Fill(std::span<const platform::Rect> boxes, COLORREF colour, bool) override {
        for (const platform::Rect& r : boxes)
            for (int y = std::max(r.y, 0); y < std::min(r.y + r.h, height); ++y)
                for (int x = std::max(r.x, 0); x < std::min(r.x + r.w, width); ++x) {
                    pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] = colour;
                    ++painted;
                }
    }
    void Put(const platform::Rect& r, const Surface& source) override {
        for (int y = std::max(r.y, 0); y < std::min(r.y + r.h, height); ++y)
            for (int x = std::max(r.x, 0); x < std::min(r.x + r.w, width); ++x) {
                pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] = Surface::ToColour(source.Row(y)[x]);
                ++painted;
            }
    }
    void Apply(RetainedDrawing& drawing) { drawing.ShowChange(*this); }
};

std::string FirstDifference(const std::vector<COLORREF>& got, const Reference& want) {
    for (int y = 0; y < want.height; ++y)
        for (int x = 0; x < want.width; ++x)
            if (got[std::size_t(y) * std::size_t(want.width) + std::size_t(x)] !=
                want.pixels[std::size_t(y) * std::size_t(want.width) + std::size_t(x)])
                return std::to_string(x) + "," + std::to_string(y);
    return "";
}

std::vector<COLORREF> PixelsOf(const Surface& s) {
    std::vector<COLORREF> out;
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x) out.push_back(Surface::ToColour(s.Row(y)[x]));
    return out;
}

TEST(DiscRects, CoverExactlyTheDiscRuleInOneColourAndTwo) {
    struct Case {
        const char* what;
        COLORREF outline;
        std::optional<COLORREF> fill;
    } cases[] = {{"one colour", White, White}, {"outline and fill", Red, Blue}, {"outline only", Red, std::nullopt}};
    for (const Case& c : cases)
        for (int r = 0; r <= 40; ++r) {
            SCOPED_TRACE(std::string(c.what) + ", radius " + std::to_string(r));
            Reference want(2 * r + 5, 2 * r + 5), got = want;
            want.Circle(r + 2, r + 2, r, c.outline, c.fill);
            std::vector<platform::ColourRect> rects;
            platform::DiscRects(r + 2, r + 2, r, c.outline, c.fill, want.width, want.height, rects);
            for (const auto& piece : rects)
                for (int y = piece.rect.y; y < piece.rect.y + piece.rect.h; ++y)
                    for (int x = piece.rect.x; x < piece.rect.x + piece.rect.w; ++x) got.At(x, y) = piece.colour;
            ASSERT_EQ(FirstDifference(got.pixels, want), "");
        }
}

TEST(DiscRects, AreClippedToTheAreaWhereverTheCentreLies) {
    struct Case {
        int cx, cy, r;
    } cases[] = {{0, 0, 3},           {9, 0, 4},           {-3, 5, 4},         {5, 12, 4},        {-4, 5, 3},
                 {5, -10, 10},        {4, 4, 1000},        {4, 4, 5000},       {INT_MIN, 4, 10},  {4, INT_MAX, 10},
                 {-32768, 32767, 10}, {INT_MAX, INT_MIN, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cx) + "," + std::to_string(c.cy) + " radius " + std::to_string(c.r));
        Reference want(10, 9), got = want;
        want.Circle(c.cx, c.cy, c.r, White, White);
        std::vector<platform::ColourRect> rects;
        platform::DiscRects(c.cx, c.cy, c.r, White, White, 10, 9, rects);
        for (const auto& piece : rects) {
            ASSERT_GE(piece.rect.x, 0);
            ASSERT_GE(piece.rect.y, 0);
            ASSERT_LE(piece.rect.x + piece.rect.w, 10);
            ASSERT_LE(piece.rect.y + piece.rect.h, 9);
            for (int y = piece.rect.y; y < piece.rect.y + piece.rect.h; ++y)
                for (int x = piece.rect.x; x < piece.rect.x + piece.rect.w; ++x) got.At(x, y) = piece.colour;
        }
        ASSERT_EQ(FirstDifference(got.pixels, want), "");
    }
}

// Frames of every kind, each presented by its change alone, must leave the window showing what a
// full clear and redraw shows; so must the pixels made from the list, whenever they are asked for.
TEST(RetainedDrawing, ChangesAloneShowWhatAFullRedrawShows) {
    std::mt19937 random(20261218);
    auto pick = [&](int from, int to) { return std::uniform_int_distribution(from, to)(random); };
    const COLORREF colours[] = {Black, White, Red, Blue};
    int width = 48, height = 40;
    RetainedDrawing drawing;
    drawing.Resize(width, height);
    Reference want(width, height);
    Screen screen(width, height);
    COLORREF back = Black;
    for (int frame = 0; frame < 600; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const int kind = pick(0, 19);
        if (kind == 0) {
            // The window is resized: the drawing keeps what lies within both sizes.
            const int w = pick(1, 64), h = pick(1, 56);
            Reference grown(w, h);
            grown.Cls(back);
            for (int y = 0; y < std::min(h, want.height); ++y)
                for (int x = 0; x < std::min(w, want.width); ++x) grown.At(x, y) = want.At(x, y);
            want = grown;
            width = w, height = h;
            drawing.Resize(w, h);
            screen = Screen(w, h);
        } else if (kind == 1) {
            back = colours[pick(0, 3)];   // sometimes the same
        } else if (kind == 2) {
            // Lost contents: an expose.
            std::fill(screen.pixels.begin(), screen.pixels.end(), 0x123456);
            drawing.Invalidate();
        }
        // Most frames clear first, as the saver's do; some draw over the last one.
        if (pick(0, 5) != 0) {
            drawing.Cls(back);
            want.Cls(back);
        }
        // Now and then far more than a frame's worth, past what the list keeps.
        const int discs = pick(0, 30) == 0 ? 20000 : pick(0, 12);
        for (int i = 0; i < discs; ++i) {
            const int cx = pick(-15, width + 15), cy = pick(-15, height + 15), r = pick(-1, 12);
            const COLORREF outline = colours[pick(0, 3)];
            const int fillKind = pick(0, 3);
            const std::optional<COLORREF> fill =
                fillKind == 0 ? std::nullopt : fillKind == 1 ? std::optional(outline) : std::optional(colours[pick(0, 3)]);
            drawing.Circle(cx, cy, r, outline, fill);
            want.Circle(cx, cy, r, outline, fill);
        }
        if (pick(0, 3) == 0) continue;   // several frames before one is presented
        screen.Apply(drawing);
        ASSERT_EQ(FirstDifference(screen.pixels, want), "");
        if (pick(0, 4) == 0) {
            ASSERT_EQ(FirstDifference(PixelsOf(drawing.Pixels()), want), "");
        }
    }
}

// What a smaller window cut off stays lost when it grows again, in the list as in the pixels.
TEST(RetainedDrawing, AShrinkCutsOffForGood) {
    for (bool read : {false, true}) {
        SCOPED_TRACE(read ? "pixels made before the shrink" : "the list alone");
        RetainedDrawing drawing;
        drawing.Resize(12, 10);
        drawing.Cls(Black);
        drawing.Circle(7, 5, 3, White, White);
        if (read) drawing.Pixels();
        drawing.Resize(6, 10);
        drawing.Resize(12, 10);
        Reference want(12, 10);
        want.Circle(7, 5, 3, White, White);
        for (int y = 0; y < 10; ++y)
            for (int x = 6; x < 12; ++x) want.At(x, y) = Black;
        Screen screen(12, 10);
        screen.Apply(drawing);
        EXPECT_EQ(FirstDifference(screen.pixels, want), "");
        EXPECT_EQ(FirstDifference(PixelsOf(drawing.Pixels()), want), "");
    }
}

// A frame of the snow costs the same on any screen: the change covers the discs, not the window.
TEST(RetainedDrawing, AFramesChangeCoversItsDiscsNotTheWindow) {
    struct Case {
        int width, height;
    } cases[] = {{640, 480}, {1920, 1080}, {7680, 4320}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        RetainedDrawing drawing;
        drawing.Resize(c.width, c.height);
        Screen screen(c.width, c.height);
        screen.Apply(drawing);   // the first change paints the whole window
        for (int frame = 0; frame < 3; ++frame) {
            drawing.Cls(Black);
            for (int i = 0; i < 250; ++i) drawing.Circle(i * 2 + 10, 100 + frame * 3, 10, White, White);
            screen.painted = 0;
            screen.Apply(drawing);
            // Every disc filled once, and last frame's boxes cleared: at most 2 × 21 × 21 pixels a disc.
            EXPECT_LE(screen.painted, 250 * 2 * 21 * 21);
        }
        EXPECT_FALSE(drawing.Pending());
    }
}

}  // namespace

#include "platform/x11/present.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/freed.h"

namespace platform::xcb {

namespace {

struct Visual {
    const xcb_visualtype_t* type;
    uint8_t depth;
};

std::optional<Visual> FindVisual(xcb_connection_t* c, xcb_visualid_t id) {
    for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(c)); screens.rem; xcb_screen_next(&screens))
        for (auto depths = xcb_screen_allowed_depths_iterator(screens.data); depths.rem; xcb_depth_next(&depths))
            for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem; xcb_visualtype_next(&visuals))
                if (visuals.data->visual_id == id) return Visual{visuals.data, depths.data->depth};
    return std::nullopt;
}

// Fills need true colour; putting pixels as they lie in a surface needs 32 bits a pixel.
bool Drawable(xcb_connection_t* c, const std::optional<Visual>& visual) {
    if (!visual || visual->type->_class != XCB_VISUAL_CLASS_TRUE_COLOR) return false;
    for (auto f = xcb_setup_pixmap_formats_iterator(xcb_get_setup(c)); f.rem; xcb_format_next(&f))
        if (f.data->depth == visual->depth) return f.data->bits_per_pixel == 32;
    return false;
}

uint32_t Channel(uint32_t value, uint32_t mask) {
    if (mask == 0) return 0;
    const int bits = std::popcount(mask);
    const uint64_t top = bits >= 32 ? 0xFFFFFFFFull : (1ull << bits) - 1;
    return uint32_t((value * top + 127) / 255) << std::countr_zero(mask);
}

// Rectangles lie on the drawing area, never left of or above it; X counts a window in 16 bits.
xcb_rectangle_t ToX(const Rect& r) {
    return {int16_t(std::min(r.x, 32767)), int16_t(std::min(r.y, 32767)), uint16_t(std::min(r.w, 65535)),
            uint16_t(std::min(r.h, 65535))};
}

// Rows of a disc go as zero-width lines, cheaper for the server than rectangles; but the protocol
// leaves the pixels of such lines to the server, so they are used only where a probe, once per
// window, shows rows drawn exactly as rectangles one pixel high would be.
bool DrawsRowsExactly(xcb_connection_t* c, xcb_window_t window, uint8_t depth, bool swap, xcb_gcontext_t gc) {
    constexpr uint16_t width = 16, height = 3;
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, depth, pixmap, window, width, height);
    const uint32_t ink = depth >= 32 ? 0xFFFFFFFF : (1u << depth) - 1, black = 0;
    xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &black);
    const xcb_rectangle_t all{0, 0, width, height};
    xcb_poly_fill_rectangle(c, pixmap, gc, 1, &all);
    xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &ink);
    // A single pixel, a short row, a row to the right edge and one from the left.
    const xcb_segment_t rows[] = {{0, 0, 0, 0}, {3, 0, 6, 0}, {7, 1, 15, 1}, {0, 2, 4, 2}};
    xcb_poly_segment(c, pixmap, gc, 4, rows);
    const auto image = Take(xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, 0, width, height, ~0u), nullptr));
    xcb_free_pixmap(c, pixmap);
    if (!image) return false;
    const bool fits = xcb_get_image_data_length(image.get()) >= int(width * height * 4);
    const uint8_t* data = xcb_get_image_data(image.get());
    bool exact = fits;
    for (int y = 0; exact && y < height; ++y)
        for (int x = 0; exact && x < width; ++x) {
            uint32_t pixel;
            std::memcpy(&pixel, data + (y * width + x) * 4, 4);
            if (swap) pixel = __builtin_bswap32(pixel);
            bool inside = false;
            for (const xcb_segment_t& r : rows) inside |= r.y1 == y && x >= r.x1 && x <= r.x2;
            exact = (pixel & ink) == (inside ? ink : 0);
        }
    return exact;
}

}  // namespace

bool Available(xcb_connection_t* c) {
    if (!c) return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    return screen && Drawable(c, FindVisual(c, screen->root_visual));
}

struct Presenter::State : ChangeSink {
    xcb_connection_t* c;
    xcb_window_t window;
    uint32_t red, green, blue;   // the visual's masks
    uint8_t depth;
    bool plain;   // a surface's pixels are the server's as they lie in memory
    bool swap;    // the server takes its pixels in the other byte order
    xcb_gcontext_t backGc, inkGc;
    std::optional<uint32_t> backPixel, inkPixel;   // their foregrounds now
    std::size_t maxBytes;
    bool lines;   // whether rows of discs go as zero-width lines
    std::vector<xcb_rectangle_t> rects;
    std::vector<xcb_segment_t> rows;
    std::vector<uint32_t> image;

    uint32_t PixelOf(COLORREF colour) const {
        return Channel(colour & 0xFF, red) | Channel(colour >> 8 & 0xFF, green) | Channel(colour >> 16 & 0xFF, blue);
    }

    void Foreground(xcb_gcontext_t gc, std::optional<uint32_t>& now, COLORREF colour) {
        const uint32_t pixel = PixelOf(colour);
        if (now == pixel) return;
        xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &pixel);
        now = pixel;
    }

    void FillRects(xcb_gcontext_t gc) {
        const std::size_t most = std::max<std::size_t>(1, (maxBytes - 12) / sizeof(xcb_rectangle_t));
        for (std::size_t at = 0; at < rects.size(); at += most)
            xcb_poly_fill_rectangle(c, window, gc, uint32_t(std::min(most, rects.size() - at)), rects.data() + at);
        rects.clear();
    }

    void AddFill(const Rect& r) {
        const xcb_rectangle_t x = ToX(r);
        if (!lines) return rects.push_back(x);
        const int16_t right = int16_t(std::min(int(x.x) + x.width - 1, 32767));
        for (int i = 0; i < x.height && x.y + i <= 32767; ++i)
            rows.push_back({x.x, int16_t(x.y + i), right, int16_t(x.y + i)});
    }

    void DrawFills(xcb_gcontext_t gc) {
        if (!lines) return FillRects(gc);
        const std::size_t most = std::max<std::size_t>(1, (maxBytes - 12) / sizeof(xcb_segment_t));
        for (std::size_t at = 0; at < rows.size(); at += most)
            xcb_poly_segment(c, window, gc, uint32_t(std::min(most, rows.size() - at)), rows.data() + at);
        rows.clear();
    }

    // The back in rectangles, the discs' rows as the probe allows; one request per run of one colour
    // keeps the order in which overlapping discs were drawn.
    void Fill(std::span<const Rect> boxes, COLORREF colour, bool back) override {
        if (back) {
            for (const Rect& r : boxes) rects.push_back(ToX(r));
            Foreground(backGc, backPixel, colour);
            return FillRects(backGc);
        }
        for (const Rect& r : boxes) AddFill(r);
        Foreground(inkGc, inkPixel, colour);
        DrawFills(inkGc);
    }

    void Put(const Rect& r, const Surface& pixels) override {
        const int left = std::max(r.x, 0), right = std::min(r.x + r.w, pixels.Width());
        const int top = std::max(r.y, 0), bottom = std::min(r.y + r.h, pixels.Height());
        if (left >= right || top >= bottom) return;
        const std::size_t w = std::size_t(right - left);
        const int most = int(std::max<std::size_t>(1, (maxBytes - 24) / (w * 4)));
        for (int y = top; y < bottom; y += most) {
            const int rows = std::min(most, bottom - y);
            image.resize(w * std::size_t(rows));
            for (int i = 0; i < rows; ++i) {
                const uint32_t* row = pixels.Row(y + i) + left;
                uint32_t* out = image.data() + w * std::size_t(i);
                if (plain) std::copy_n(row, w, out);
                else
                    std::transform(row, row + w, out, [this](uint32_t p) {
                        const uint32_t pixel = PixelOf(Surface::ToColour(p));
                        return swap ? __builtin_bswap32(pixel) : pixel;
                    });
            }
            xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, inkGc, uint16_t(w), uint16_t(rows), int16_t(left),
                          int16_t(y), 0, depth, uint32_t(image.size() * 4), reinterpret_cast<const uint8_t*>(image.data()));
        }
    }
};

std::unique_ptr<Presenter> Presenter::For(xcb_connection_t* c, std::uintptr_t window) {
    if (!c || !window) return nullptr;
    // Once per window: the visual it was made with.
    const auto attributes =
        Take(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, xcb_window_t(window)), nullptr));
    if (!attributes) return nullptr;
    const std::optional<Visual> visual = FindVisual(c, attributes->visual);
    if (!Drawable(c, visual)) return nullptr;

    auto s = std::make_unique<State>();
    s->c = c;
    s->window = xcb_window_t(window);
    s->red = visual->type->red_mask, s->green = visual->type->green_mask, s->blue = visual->type->blue_mask;
    s->depth = visual->depth;
    const bool serverLittle = xcb_get_setup(c)->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    s->swap = serverLittle != (std::endian::native == std::endian::little);
    s->plain = s->red == 0xFF0000 && s->green == 0xFF00 && s->blue == 0xFF && !s->swap;
    s->maxBytes = std::min<std::size_t>(std::size_t(xcb_get_maximum_request_length(c)) * 4, 1 << 22);
    // No exposure events: the window is drawn on directly, never copied from. Ink draws thin solid
    // lines that include their last pixel.
    const uint32_t back[] = {0, 0}, ink[] = {0, 0, XCB_LINE_STYLE_SOLID, XCB_CAP_STYLE_BUTT, 0};
    s->backGc = xcb_generate_id(c);
    xcb_create_gc(c, s->backGc, s->window, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, back);
    s->inkGc = xcb_generate_id(c);
    xcb_create_gc(c, s->inkGc, s->window,
                  XCB_GC_FOREGROUND | XCB_GC_LINE_WIDTH | XCB_GC_LINE_STYLE | XCB_GC_CAP_STYLE | XCB_GC_GRAPHICS_EXPOSURES,
                  ink);
    s->lines = DrawsRowsExactly(c, s->window, s->depth, s->swap, s->inkGc);
    s->backPixel = 0;
    s->inkPixel = std::nullopt;   // the probe left its own
    return std::unique_ptr<Presenter>(new Presenter(std::move(s)));
}

Presenter::Presenter(std::unique_ptr<State> made) : state(std::move(made)) {}

Presenter::~Presenter() {
    xcb_free_gc(state->c, state->backGc);
    xcb_free_gc(state->c, state->inkGc);
    xcb_flush(state->c);
}

void Presenter::PresentChange(RetainedDrawing& drawing) {
    drawing.ShowChange(*state);
    xcb_flush(state->c);
}

}  // namespace platform::xcb

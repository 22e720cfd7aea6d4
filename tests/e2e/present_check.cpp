// Draws frames of discs into a window on an X11 display, a few or very many, sends each by what
// changed, and compares what the window shows, read back from the server, with the same drawing made
// whole as pixels: after each frame, after the window is exposed anew and after it is resized.
// Prints each difference found; exit status 0 if none.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <tuple>
#include <string>

#include "platform/freed.h"
#include "platform/gdi32.h"
#include "platform/retained.h"
#include "platform/x11/present.h"

namespace {

using platform::Take;

xcb_connection_t* c;
xcb_screen_t* screen;

xcb_window_t Window(int x, int y, int w, int h, uint32_t events) {
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t values[] = {1, events};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, int16_t(x), int16_t(y), uint16_t(w), uint16_t(h),
                      0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    return window;
}

// Waits for the server to ask for part of the window to be drawn again.
bool Exposed(xcb_window_t window) {
    xcb_flush(c);
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        const bool exposed = (event->response_type & 0x7F) == XCB_EXPOSE &&
                             reinterpret_cast<xcb_expose_event_t*>(event)->window == window;
        std::free(event);
        if (exposed) return true;
    }
    return false;
}

// "" when the server shows what the drawing holds, else where it does not.
std::string Compare(xcb_window_t window, platform::RetainedDrawing& drawing) {
    const int w = drawing.Width(), h = drawing.Height();
    const auto image = Take(xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, uint16_t(w), uint16_t(h), ~0u), nullptr));
    if (!image || xcb_get_image_data_length(image.get()) < w * h * 4) return "the window could not be read";
    const uint8_t* data = xcb_get_image_data(image.get());
    const platform::Surface& pixels = drawing.Pixels();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t shown;
            std::memcpy(&shown, data + (y * w + x) * 4, 4);
            const uint32_t drawn = pixels.Row(y)[x];
            if ((shown & 0xFFFFFF) == (drawn & 0xFFFFFF)) continue;
            char text[96];
            std::snprintf(text, sizeof text, "%d,%d shows %06X, drawn %06X", x, y, shown & 0xFFFFFF, drawn & 0xFFFFFF);
            return text;
        }
    return "";
}

}  // namespace

int main() {
    c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return std::puts("cannot open display"), 1;
    screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = Window(100, 100, 320, 240, XCB_EVENT_MASK_EXPOSURE);
    xcb_map_window(c, window);
    if (!Exposed(window)) return std::puts("the window was never exposed"), 1;
    const auto presenter = platform::xcb::Presenter::For(c, window);
    if (!presenter) return std::puts("the display's pixels are not 32-bit true colour"), 1;

    platform::RetainedDrawing drawing;
    drawing.Resize(320, 240);
    std::mt19937 random(7);
    auto pick = [&](int from, int to) { return std::uniform_int_distribution(from, to)(random); };
    int failures = 0;
    auto check = [&](const std::string& when) {
        presenter->PresentChange(drawing);
        const std::string difference = Compare(window, drawing);
        if (difference.empty()) return;
        std::printf("%s: %s\n", when.c_str(), difference.c_str());
        ++failures;
    };
    auto frame = [&](bool clear, int discs = -1) {
        if (clear) drawing.Cls(0);
        for (int i = 0, n = discs < 0 ? pick(0, 60) : discs; i < n; ++i)
            // Mostly the saver's white discs; some outlined in red, drawn over the others.
            drawing.Circle(pick(-12, drawing.Width() + 12), pick(-12, drawing.Height() + 12), pick(0, 11),
                           pick(0, 4) ? 0xFFFFFF : 0x0000FF, 0xFFFFFF);
    };

    for (int i = 0; i < 40; ++i) {
        frame(i % 7 != 3);
        check("frame " + std::to_string(i));
    }
    // More than the list keeps: the pixels take over, and changes are copied from them.
    frame(true, 12000);
    check("a crowded frame");
    frame(false);
    check("a frame over the crowded one");
    frame(true);
    check("the frame after");
    // Another window over it and gone again: the server asks for the uncovered part, and what the
    // window showed is drawn whole.
    const xcb_window_t cover = Window(140, 130, 220, 190, 0);
    xcb_map_window(c, cover);
    xcb_unmap_window(c, cover);
    if (!Exposed(window)) return std::puts("the window was never exposed again"), 1;
    drawing.Invalidate();
    check("exposed again");
    frame(true);
    check("the frame after the expose");

    for (const auto& [w, h, when] : {std::tuple(400, 300, "grown"), std::tuple(200, 150, "shrunk")}) {
        const uint32_t size[] = {uint32_t(w), uint32_t(h)};
        xcb_configure_window(c, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
        drawing.Resize(w, h);
        check(when);
        frame(std::string(when) == "grown");
        check(std::string("a frame after: ") + when);
    }

    std::printf("%d differences\n", failures);
    xcb_disconnect(c);
    return failures ? 1 : 0;
}

#include "platform/hostwindow.h"

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>

#include "platform/beforewait.h"
#include "platform/error.h"
#include "platform/freed.h"
#include "platform/internal.h"
#include "platform/native/driver.h"
#include "platform/retained.h"
#include "platform/scale.h"
#include "platform/x11/connection.h"
#include "platform/x11/present.h"

namespace platform {

namespace {

// A program that draws in a window it is given runs on the X11 driver, with no toolkit.
xcb_connection_t* Connection() {
    if (!internal::StartSaverDriver() || internal::SaverDriver() != &native::x11Saver)
        throw Error("an X11 display is needed");
    return x11::Connect();
}

std::string Named(xcb_window_t window) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%x", unsigned(window));
    return text;
}

}  // namespace

struct HostWindow::State : x11::Listener, PresentsBeforeWait {
    HostWindow& owner;
    HostDesign design;
    xcb_connection_t* c;
    xcb_window_t window;
    int width = 0, height = 0;
    bool gone = false;
    RetainedDrawing drawing;
    std::unique_ptr<xcb::Presenter> presenter;

    State(HostWindow& owner, const HostDesign& design, xcb_window_t window)
        : owner(owner), design(design), c(Connection()), window(window) {}

    // Our own interest in the window's size, exposures and end, beside whatever this connection
    // already asked of it (the window may be one of the toolkit's own).
    void Watch() {
        const auto attributes = Take(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
        if (!attributes) throw Error("no window " + Named(window) + " on this display");
        if (attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
            throw Error("window " + Named(window) + " is an InputOnly window: it cannot be drawn on");
        const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_EXPOSURE;
        if (Take(xcb_request_check(c, xcb_change_window_attributes_checked(c, window, XCB_CW_EVENT_MASK, &mask))))
            throw Error("no window " + Named(window) + " on this display");
        // Asked after the interest is in place, so that no resize falls between the two.
        const auto geometry = Take(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
        if (!geometry) throw Error("no window " + Named(window) + " on this display");
        width = geometry->width, height = geometry->height;
        presenter = xcb::Presenter::For(c, window);
        if (!presenter) throw Error("cannot draw on window " + Named(window) + ": its pixels are not 32-bit true colour");
    }

    // What was sent in the moment before the window went fails; that is expected, and no error
    // of the connection's is news here.
    void Handle(const xcb_generic_event_t& event) override {
        switch (event.response_type & 0x7F) {
        case XCB_CONFIGURE_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
            if (e.window == window) width = e.width, height = e.height;
            return;
        }
        case XCB_EXPOSE:
            if (reinterpret_cast<const xcb_expose_event_t&>(event).window == window) drawing.Invalidate();
            return;
        case XCB_DESTROY_NOTIFY:
            if (reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window == window && !gone) {
                gone = true;
                if (owner.OnDestroyed) owner.OnDestroyed();
            }
            return;
        default: return;
        }
    }

    void PresentNow() override {
        if (!gone && drawing.Pending()) presenter->PresentChange(drawing);
    }

    // The drawing, sized to the window now; what is drawn into it shows before the loop waits.
    RetainedDrawing& DrawingToShow() {
        drawing.Resize(width, height);
        PresentBeforeWait();
        return drawing;
    }
};

HostWindow::HostWindow(HWND window, const HostDesign& design)
    : state(std::make_unique<State>(*this, design, xcb_window_t(window))) {
    state->Watch();
    ++internal::Program().hostWindows;
}

HostWindow::~HostWindow() { --internal::Program().hostWindows; }

HWND HostWindow::Root() {
    xcb_connection_t* c = Connection();
    return HWND(xcb_setup_roots_iterator(xcb_get_setup(c)).data->root);
}

int HostWindow::ScaleWidth() const { return state->width; }
int HostWindow::ScaleHeight() const { return state->height; }

void HostWindow::Cls() { state->DrawingToShow().Cls(state->design.BackColor); }

void HostWindow::Circle(int x, int y, int radius, Colour colour) {
    if (radius < 0) return;
    state->DrawingToShow().Circle(x, y, radius, colour, FillOf(state->design.FillStyle, state->design.FillColor));
}

}  // namespace platform

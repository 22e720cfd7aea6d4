#include "platform/x11/connection.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/internal.h"
#include "platform/native/loop.h"

namespace platform::x11 {

namespace {

xcb_connection_t* c = nullptr;
xcb_screen_t* screen = nullptr;

std::vector<Listener*>& Listeners() {
    static std::vector<Listener*> listeners;
    return listeners;
}

void Deliver(xcb_generic_event_t* event) {
    // A listener may go in a handler: the list is walked over a copy, which allocates only when it grows.
    static std::vector<Listener*> now;
    now = Listeners();
    for (Listener* l : now)
        if (std::find(Listeners().begin(), Listeners().end(), l) != Listeners().end())
            internal::Dispatch([&] { l->Handle(*event); });
    std::free(event);
}

void ReadEvents() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) Deliver(event);
    if (xcb_connection_has_error(c)) internal::ExitLostDisplay();
}

}  // namespace

xcb_connection_t* Connect() {
    if (c) return c;
    int number = 0;
    xcb_connection_t* made = xcb_connect(nullptr, &number);
    if (xcb_connection_has_error(made)) {
        xcb_disconnect(made);
        return nullptr;
    }
    c = made;
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < number && screens.rem; ++i) xcb_screen_next(&screens);
    screen = screens.data;
    loop::Watch(xcb_get_file_descriptor(c), ReadEvents);
    static const loop::Hook flush = loop::BeforeEachWait([] {
        // Events a round trip read ahead wait in the connection's queue, where no poll sees them.
        while (xcb_generic_event_t* event = xcb_poll_for_queued_event(c)) Deliver(event);
        if (xcb_flush(c) <= 0) internal::ExitLostDisplay();
    });
    return c;
}

xcb_screen_t* Screen() { return screen; }

Listener::Listener() { Listeners().push_back(this); }
Listener::~Listener() { std::erase(Listeners(), this); }

}  // namespace platform::x11

#pragma once
// The X11 driver's own connection to the server DISPLAY names, watched by the drivers' loop: opened
// at the first call and kept until the process ends. A server that goes away ends the program with
// a message and status 1.
#include <xcb/xcb.h>

namespace platform::x11 {

// Null when the display cannot be opened.
xcb_connection_t* Connect();
xcb_screen_t* Screen();   // the one DISPLAY names

// What reads the connection's events: every event goes to each one listening.
class Listener {
public:
    Listener();
    virtual ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    virtual void Handle(const xcb_generic_event_t& event) = 0;
};

}  // namespace platform::x11

#pragma once
// A connection to the compositor on the drivers' loop: its events read when the socket has them, and
// what was queued sent before each wait. A compositor that goes ends the program.
#include <wayland-client.h>

#include "platform/native/loop.h"

namespace platform::wayland {

class OnLoop {
public:
    explicit OnLoop(wl_display* display);
    ~OnLoop();
    OnLoop(const OnLoop&) = delete;
    OnLoop& operator=(const OnLoop&) = delete;

private:
    void Read();

    wl_display* display;
    loop::Hook flush;
};

}  // namespace platform::wayland

#pragma once
// What the idle watch needs of the drivers and of the session bus; each is defined where its system is.
#include <memory>

#include "platform/idle.h"

namespace platform::native::idle {

// The X server's own screen-saver timer, which the server holds off while a client suspends it.
class ServerWatch : public platform::idle::Watch {
public:
    // While held, as for a video that plays, the timer does not run; once let go it counts afresh.
    virtual void Hold(bool held) = 0;
};

// x11/: the watch of the server DISPLAY names; null where there is none, or it has no timer to watch.
std::unique_ptr<ServerWatch> OpenServerWatch();

// wayland/: the compositor's idle notifications, on a connection of its own; null where it offers
// neither ext-idle-notify nor KDE's idle protocol, or no seat. weston is set where its globals show
// weston's shell.
std::unique_ptr<platform::idle::Watch> OpenCompositorWatch(bool& weston);

// x11/: whether xscreensaver has marked the screen as its own.
bool XScreenSaverRuns();

}  // namespace platform::native::idle

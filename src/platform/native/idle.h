#pragma once
// What the idle watch needs of the drivers and of the session bus; each is defined where its system is.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

// dbus/: GNOME's idle monitor, where Mutter serves one on the session bus; null elsewhere.
std::unique_ptr<platform::idle::Watch> OpenGnomeWatch();

// posix/: what program, found on PATH, writes to its standard output when run with arguments, where
// it ends with status 0 within a few seconds; nothing otherwise.
std::optional<std::string> CommandOutput(const char* program, const std::vector<std::string>& arguments);

// x11/: whether the xscreensaver daemon runs on the X server.
bool XScreenSaverRuns();

// dbus/: org.freedesktop.ScreenSaver on the session bus, which browsers and video players call to
// inhibit the saver; served while it lives.
class InhibitService {
public:
    virtual ~InhibitService() = default;
};

// dbus/: the service, where there is a session bus and nobody else owns the name; null elsewhere.
// held runs with true as the first inhibit begins, with false as the last ends.
std::unique_ptr<InhibitService> ServeInhibits(std::function<void(bool held)> held);

// dbus/: whether a program owns name on the session bus; false where there is none.
bool SessionBusNameOwned(const char* name);

}  // namespace platform::native::idle

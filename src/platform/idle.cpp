// Which idle watch serves this session, and what else runs in it.
#include "platform/idle.h"

#include "platform/error.h"
#include "platform/internal.h"
#include "platform/native/display.h"
#include "platform/native/idle.h"

namespace platform::idle {

namespace {

// The server's watch, held while a program on the session bus inhibits the saver: a plain X11
// session has nobody else to take those calls.
class InhibitedWatch final : public Watch {
public:
    explicit InhibitedWatch(std::unique_ptr<native::idle::ServerWatch> s)
        : server(std::move(s)),
          service(native::idle::ServeInhibits([w = server.get()](bool held) { w->Hold(held); })) {}
    std::string Name() const override { return server->Name(); }
    std::optional<std::chrono::seconds> DesktopTimeout() override { return server->DesktopTimeout(); }
    void Arm(std::chrono::milliseconds after, std::function<void()> idle) override { server->Arm(after, std::move(idle)); }

private:
    std::unique_ptr<native::idle::ServerWatch> server;
    // Ends before the watch it holds.
    std::unique_ptr<native::idle::InhibitService> service;
};

}  // namespace

std::unique_ptr<Watch> OpenWatch() {
    const display::Display shown = display::Current();
    if (shown == display::Display::None) internal::EndNoDisplay();
    // Mutter is the compositor or the X server's window manager, and counts the idle time for both.
    if (auto gnome = native::idle::OpenGnomeWatch()) return gnome;
    if (shown == display::Display::Wayland) {
        bool weston = false;
        if (auto compositor = native::idle::OpenCompositorWatch(weston)) return compositor;
        // weston keeps its idle time to itself: its [core] idle-time blanks or locks, and tells no client.
        if (weston)
            throw Error("no idle watch on this desktop: weston offers its clients no idle protocol; start the saver "
                        "from a launcher on weston's panel instead ([launcher] path=snowsaver /s in weston.ini)");
        throw Error("no idle watch on this desktop: the compositor offers neither ext-idle-notify-v1 nor "
                    "org_kde_kwin_idle");
    }
    if (auto server = native::idle::OpenServerWatch()) return std::make_unique<InhibitedWatch>(std::move(server));
    throw Error("no idle watch on this desktop: the X server has no MIT-SCREEN-SAVER extension");
}

std::optional<std::string> FrameworkRunning() {
    // Only an X server's: on Wayland even the question could start XWayland, whose loss would end the watch.
    if (display::Current() != display::Display::Wayland && native::idle::XScreenSaverRuns()) return "xscreensaver";
    if (native::idle::SessionBusNameOwned("org.mate.ScreenSaver")) return "mate-screensaver";
    return std::nullopt;
}

}  // namespace platform::idle

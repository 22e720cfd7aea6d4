// Which idle watch serves this session, and what else runs in it.
#include "platform/idle.h"

#include "platform/native/display.h"
#include "platform/error.h"
#include "platform/internal.h"
#include "platform/native/idle.h"

namespace platform::idle {

std::unique_ptr<Watch> OpenWatch() {
    const display::Display shown = display::Current();
    if (shown == display::Display::None) internal::EndNoDisplay();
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
    if (auto server = native::idle::OpenServerWatch()) return server;
    throw Error("no idle watch on this desktop: the X server has no MIT-SCREEN-SAVER extension");
}

std::optional<std::string> FrameworkRunning() {
    if (native::idle::XScreenSaverRuns()) return "xscreensaver";
    return std::nullopt;
}

}  // namespace platform::idle

// Which idle watch serves this session, and what else runs in it.
#include "platform/idle.h"

#include "platform/native/display.h"
#include "platform/error.h"
#include "platform/internal.h"
#include "platform/native/idle.h"

namespace platform::idle {

std::unique_ptr<Watch> OpenWatch() {
    if (display::Current() == display::Display::None) internal::EndNoDisplay();
    if (auto server = native::idle::OpenServerWatch()) return server;
    throw Error("no idle watch on this desktop: the X server has no MIT-SCREEN-SAVER extension");
}

std::optional<std::string> FrameworkRunning() {
    if (native::idle::XScreenSaverRuns()) return "xscreensaver";
    return std::nullopt;
}

}  // namespace platform::idle

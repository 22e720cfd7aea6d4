/*
 * Picks the run's display: Current gathers the environment and the compositor's answer once, and
 * Choose decides from those values alone.
 */
#include "platform/native/display.h"

#include <cstdlib>

namespace platform::display {

Display Choose(std::string_view qtPlatform, bool compositorAnswers, bool xDisplaySet) {
    if (qtPlatform.starts_with("xcb")) return Display::X11;
    // An explicit wayland request never falls back to X11: with no compositor answering it gives
    // None, even if DISPLAY is set.
    if (qtPlatform.starts_with("wayland")) return compositorAnswers ? Display::Wayland : Display::None;
    if (!qtPlatform.empty()) return Display::Named;
    if (compositorAnswers) return Display::Wayland;
    return xDisplaySet ? Display::X11 : Display::None;
}

Display Current() {
    static const Display chosen = [] {
        const char* platform = std::getenv("QT_QPA_PLATFORM");
        const char* x = std::getenv("DISPLAY");
        return Choose(platform ? platform : "", CompositorAnswers(), x && *x);
    }();
    return chosen;
}

}  // namespace platform::display

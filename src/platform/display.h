#pragma once
// Which display a run uses. A Wayland compositor that answers is used natively even when DISPLAY
// names an X server too and whatever XDG_SESSION_TYPE says, since through XWayland the saver could
// not keep the keys; QT_QPA_PLATFORM set by the user still decides, for the saver too.
#include <string_view>

namespace platform::display {

enum class Display { Wayland, X11, Named, None };   // Named: another platform the user asked for

Display Choose(std::string_view qtPlatform, bool compositorAnswers, bool xDisplaySet);

// This run's, from the environment; the compositor is asked once.
Display Current();

// Whether WAYLAND_DISPLAY (or WAYLAND_SOCKET) leads to a compositor that answers; defined by the
// Wayland driver, asked once.
bool CompositorAnswers();

}  // namespace platform::display

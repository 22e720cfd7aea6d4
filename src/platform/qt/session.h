#pragma once
// Which display a run uses. A Wayland compositor that answers is used natively even when DISPLAY
// names an X server too and whatever XDG_SESSION_TYPE says, since through XWayland the saver could
// not keep the keys; QT_QPA_PLATFORM set by the user still decides.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace platform::session {

enum class Display { Wayland, X11, Named, None };   // Named: another platform the user asked for

Display Choose(std::string_view qtPlatform, bool compositorAnswers, bool xDisplaySet);

// Before the toolkit starts: tells it the platform chosen, or ends the program with a message when
// there is no display at all, or none that takes the toolkit. A program that shows only the screen
// saver on Wayland draws it on surfaces of its own, and the toolkit then keeps off the compositor
// (and needs no Wayland plugin). From then on a display that goes away, X server or compositor,
// ends the program with a message.
void Start(bool forScreenSaver);

bool OnWayland();

// Whether the toolkit was started for the saver's own Wayland surfaces, off the display.
bool SaverOnOwnSurfaces();

// The width and height of the saver's own surfaces' field while they are open.
std::optional<std::pair<int, int>> SaverField();

// The socket of the compositor this run is on, natively or through its XWayland, for the single-copy
// lock; none on X11 alone, or where the compositor was handed over as an open connection.
std::optional<std::string> CompositorSocket();

}  // namespace platform::session

#pragma once
// Which display a run uses. A Wayland compositor that answers is used natively even when DISPLAY
// names an X server too and whatever XDG_SESSION_TYPE says, since through XWayland the saver could
// not keep the keys; QT_QPA_PLATFORM set by the user still decides, for the saver too.
#include <optional>
#include <string>
#include <string_view>

namespace platform::display {

enum class Display { Wayland, X11, Named, None };   // Named: another platform the user asked for

Display Choose(std::string_view qtPlatform, bool compositorAnswers, bool xDisplaySet);

// This run's, from the environment; the compositor is asked once.
Display Current();

// What the drivers tell of their displays, whichever runs the program; each is defined by its driver.

// Whether WAYLAND_DISPLAY (or WAYLAND_SOCKET) leads to a compositor that answers; asked once.
bool CompositorAnswers();

// The socket of the compositor this run is on, natively or through its XWayland, for the single-copy
// lock; none on X11 alone, or where the compositor was handed over as an open connection.
std::optional<std::string> CompositorSocket();

// The single copy's hold on the X display DISPLAY names: a selection of the name, as window managers
// hold theirs. Only a client the server admits can own it, and the server frees it when its owner's
// connection ends, which is kept open until the process ends.
enum class Selection { Held, Taken, NoDisplay };
Selection HoldSelection(const std::string& name);
// The holder's connection for the loop to watch, -1 while none is held; whoever asks for the
// selection's contents is told there are none, as an owner must answer, when it is readable.
int SelectionDescriptor();
void AnswerSelectionRequests();

}  // namespace platform::display

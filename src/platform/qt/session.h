#pragma once
// The toolkit on the display this run uses.

namespace platform::session {

// Before the toolkit starts: tells it the platform chosen, or ends the program with a message when
// there is no display at all, or none that takes the toolkit. From then on a display that goes away,
// X server or compositor, ends the program with a message.
void Start();

}  // namespace platform::session

#pragma once
// What the toolkit's windows need of an X11 desktop that the toolkit leaves out: a clear end when
// there is no display, the single copy's selection answered, and a frame known before a window is
// placed. Each call does nothing where the display is not X11.
#include <cstdint>
#include <string>

struct xcb_connection_t;

namespace platform::x11 {

// The toolkit's own connection to the X server; null where the platform is not X11.
xcb_connection_t* Connection();

// Before the toolkit connects: ends the program with a message when the display cannot be opened.
void CheckDisplay();

// Once the toolkit runs: what other clients ask of the single copy's selection is answered as it comes.
void AnswerSelection();

// Asks the window manager for the frame it will put around the window, and waits briefly for the
// answer: the frame's widths, none where there is no such manager.
struct FrameWidths {
    int left = 0, top = 0, right = 0, bottom = 0;
};
FrameWidths LearnFrame(std::uintptr_t window);

// Tells the window manager that the window may be moved and closed, not minimised, maximised or resized.
void CloseBoxOnly(std::uintptr_t window);

}  // namespace platform::x11

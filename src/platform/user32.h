#pragma once
// The window calls of the classic desktop that the program makes.
#include <cstdint>

#include "platform/forms.h"

namespace platform {

const HWND HWND_TOPMOST = HWND(-1);
constexpr unsigned SWP_NOSIZE = 0x0001;
constexpr unsigned SWP_NOMOVE = 0x0002;

// Places a window in the stacking order. HWND_TOPMOST puts it above every window; on X11, where
// nothing but the window manager can keep a window on top, the window is raised and takes the
// keyboard and the pointer, so that all input reaches it. Returns whether the window is a form's.
bool SetWindowPos(HWND hWnd, HWND insertAfter, int x, int y, int cx, int cy, unsigned flags);

struct POINTAPI {
    int32_t x = 0;
    int32_t y = 0;
};

// The cursor's position in screen pixels. Nonzero on success; on failure the point is left as it was.
int GetCursorPos(POINTAPI& point);

}  // namespace platform

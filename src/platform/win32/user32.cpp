#include "platform/user32.h"

#include "platform/win32/system.h"

namespace platform {

bool SetWindowPos(HWND hWnd, HWND insertAfter, int x, int y, int cx, int cy, unsigned flags) {
    const ::HWND window = reinterpret_cast<::HWND>(hWnd);
    if (!IsWindow(window)) return false;
    // The platform's HWND_TOPMOST is the system's value; the name is a macro here.
    const bool topmost = insertAfter == HWND(-1);
    const ::HWND after = reinterpret_cast<::HWND>(insertAfter);
    if (!::SetWindowPos(window, after, x, y, cx, cy, flags)) return false;
    // As on X11, the window on top takes the keyboard, so that every key reaches it.
    if (topmost && IsWindowVisible(window)) {
        SetForegroundWindow(window);
        SetFocus(window);
    }
    return true;
}

int GetCursorPos(POINTAPI& point) {
    POINT p;
    if (!::GetCursorPos(&p)) return 0;
    point = {int32_t(p.x), int32_t(p.y)};
    return 1;
}

}  // namespace platform

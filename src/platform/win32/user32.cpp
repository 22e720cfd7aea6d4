/*
 * Reports the pointer's place in screen coordinates; on failure point stays untouched.
 */
#include "platform/user32.h"

#include "platform/win32/system.h"

namespace platform {

int GetCursorPos(POINTAPI& point) {
    POINT p;
    if (!::GetCursorPos(&p)) return 0;
    point = {int32_t(p.x), int32_t(p.y)};
    return 1;
}

}  // namespace platform

#pragma once
// The toolkit's keys, buttons and modifiers as the classic desktop's codes.
#include <Qt>

namespace platform::qt {

int ShiftState(Qt::KeyboardModifiers modifiers);
int ButtonCode(Qt::MouseButton button);
int ButtonState(Qt::MouseButtons buttons);
// The virtual-key code of the keys a handler may look at; 0 for the rest.
int KeyCode(int key);

}  // namespace platform::qt

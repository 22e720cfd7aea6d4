#pragma once
// The saver's full-screen form on Wayland, as one more kind of native window: its surfaces are the
// platform's own, over every output, and the toolkit's window is never made.
#include <memory>

#include "platform/native/window.h"

namespace platform::wayland {

std::unique_ptr<native::Window> MakeFormWindow(const native::WindowParts& parts);

}  // namespace platform::wayland

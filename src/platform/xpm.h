#pragma once
// The pixels of an XPM image held in the program, for backends whose system does not read XPM.
#include "platform/forms.h"

namespace platform {

// Colours as "#RRGGBB" or "None" (a TransparentPixel); an image it cannot read has no pixels.
PointerImage ReadXpm(const char* const* xpm);

}  // namespace platform

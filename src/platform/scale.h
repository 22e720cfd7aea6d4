#pragma once
// Scale units and fill settings as the form core turns them into pixels and colours.
#include <cmath>
#include <optional>
#include <string>

#include "platform/error.h"
#include "platform/forms.h"
#include "platform/program.h"

namespace platform {

inline int ToPixels(double units, double unitsPerPixel) { return int(std::nearbyint(units / unitsPerPixel)); }

// Scale modes 1 and 3: twips and pixels.
inline int CheckedScale(int mode) {
    if (mode != vbTwips && mode != vbPixels) throw Error("invalid ScaleMode " + std::to_string(mode));
    return mode;
}

// Pixels need no screen: drawing code asks for them per row and per disc.
inline double UnitsPerPixelX(int mode) { return mode == vbTwips ? Screen::TwipsPerPixelX() : 1.0; }
inline double UnitsPerPixelY(int mode) { return mode == vbTwips ? Screen::TwipsPerPixelY() : 1.0; }

// What fills the inside of a circle: nothing where the fill is transparent.
inline std::optional<Colour> FillOf(Fill style, Colour colour) {
    return style == vbFSSolid ? std::optional(colour) : std::nullopt;
}

}  // namespace platform

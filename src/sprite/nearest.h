#pragma once
// The library's one conversion to a 16-bit value: the nearest whole number, halves to even, held at
// the ends of the range rather than overflowing.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace modSPRITE {

inline int16_t Nearest(double value) { return int16_t(std::nearbyint(std::clamp(value, -32768.0, 32767.0))); }

}  // namespace modSPRITE

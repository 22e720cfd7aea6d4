// The outputs a compositor may announce, as the saver's surfaces take them: whatever places, sizes
// and scales it says, every output taken lies in the field, and the field's and each buffer's sizes
// in device pixels fit their integers, a buffer's bytes the protocol's 32-bit size.
//
// Input: records of five 32-bit numbers, an output's x, y, width, height and its scale in 120ths
// (the fractional-scale protocol's unit, or a whole scale times 120).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "fuzz/check.h"
#include "platform/wayland/layout.h"

namespace {

using fuzz::Check;
using platform::Rect;
namespace wayland = platform::wayland;

constexpr std::int64_t MostInt = std::numeric_limits<int>::max();

bool Fits(std::int64_t n) { return n >= 1 && n <= MostInt; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::vector<Rect> taken;
    double finest = 1;
    for (std::size_t at = 0; at + 20 <= size; at += 20) {
        std::int32_t n[4];
        std::uint32_t scale120;
        std::memcpy(n, data + at, sizeof n);
        std::memcpy(&scale120, data + at + 16, sizeof scale120);
        const Rect place{n[0], n[1], n[2], n[3]};
        if (!wayland::Plausible(place)) continue;
        taken.push_back(place);
        // As a surface takes a scale: at most the most, and a buffer below one pixel is refused.
        const double scale = std::min(double(scale120) / 120, double(wayland::MostScale));
        finest = std::max(finest, scale);
        if (double(place.w) * scale < 1 || double(place.h) * scale < 1 || double(place.w) * scale > wayland::MostSide ||
            double(place.h) * scale > wayland::MostSide)
            continue;
        const std::int64_t wide = wayland::DeviceLength(place.w, scale), high = wayland::DeviceLength(place.h, scale);
        Check(wide >= 1 && high >= 1 && wide <= wayland::MostSide && high <= wayland::MostSide,
              "a buffer's side is past the most");
        Check(wide * high * 4 <= std::numeric_limits<std::int32_t>::max(), "a buffer's bytes pass 32 bits");
    }
    const Rect field = wayland::Bounds(taken);
    if (taken.empty()) return 0;
    for (const Rect& r : taken)
        Check(r.x >= field.x && r.y >= field.y && std::int64_t(r.x) + r.w <= std::int64_t(field.x) + field.w &&
                  std::int64_t(r.y) + r.h <= std::int64_t(field.y) + field.h,
              "an output lies outside the field");
    Check(Fits(std::int64_t(std::llround(double(field.w) * finest))) &&
              Fits(std::int64_t(std::llround(double(field.h) * finest))),
          "the field's size in device pixels does not fit");
    Check(Fits(wayland::DeviceLength(field.w, finest)) && Fits(wayland::DeviceLength(field.h, finest)),
          "the field's size in device pixels does not fit");
    return 0;
}

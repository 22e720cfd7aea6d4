#pragma once
// The flake field, one animation tick and the move detector: pure, no window system.
#include <algorithm>
#include <array>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <optional>

struct Flake {
    int16_t X;
    int16_t Y;
    uint8_t Speed;   // 0 marks a free slot
    uint8_t Radius;
};

constexpr int FlakeSlots = 250;
using FlakeField = std::array<Flake, FlakeSlots>;

// Gives values uniform in [0, 1).
template <class R>
concept RandomSource = requires(R r) {
    { r() } -> std::convertible_to<double>;
};

// Clears the drawing area, and draws a filled white disc.
template <class C>
concept Canvas = requires(C c, int16_t x, int16_t y, uint8_t radius) {
    c.Clear();
    c.Disc(x, y, radius);
};

// Slots a mode serves. A stored mode above 5 would ask for more than the field has: serve all of it.
constexpr int ServedSlots(uint8_t mode) { return std::min(mode * 50, FlakeSlots); }

// One tick over a drawing area of w × h pixels: one clear, the active flakes drawn and moved in slot
// order, and at most one new flake, in the first slot found free.
template <RandomSource R, Canvas C>
void Tick(FlakeField& flakes, uint8_t mode, int w, int h, R& rnd, C& canvas) {
    canvas.Clear();
    bool started = false;
    const int n = ServedSlots(mode);
    for (int i = 0; i < n; ++i) {
        Flake& f = flakes[i];
        if (f.Speed != 0) {
            canvas.Disc(f.X, f.Y, f.Radius);
            f.X = int16_t(f.X + int(std::floor(3 * rnd())) - 1);
            f.Y = int16_t(f.Y + f.Speed);
            if (f.Y > h) f.Speed = 0;
        } else if (!started) {
            f.X = int16_t(std::floor(rnd() * w));
            f.Y = -10;
            f.Speed = uint8_t(std::floor(rnd() * h / 200) + 1);
            f.Radius = uint8_t(std::floor(rnd() * 10) + 1);
            started = true;
        }
    }
}

// Counts MouseMove events in a row that report a new position; the third one ends the saver.
struct MoveDetector {
    uint8_t MoveCount = 0;
    std::optional<float> LastX;   // empty until the first event; compares as 0
    int16_t LastY = 0;

    // True when this event is the third move in a row: the caller unloads, and nothing more is noted.
    bool Moved(float x, float y) {
        if (x != LastX.value_or(0) || y != LastY) {
            if (++MoveCount > 2) return true;
        } else {
            MoveCount = 0;
        }
        LastX = x;
        LastY = int16_t(std::nearbyint(y));
        return false;
    }
};

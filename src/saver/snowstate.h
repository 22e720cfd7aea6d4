#pragma once
// The saver's state, the same for its full-screen form and for the hack: the flakes, the mode, the
// random source, and a tick that draws them as white discs on whatever the saver draws on.
#include <cstdint>

#include "platform/forms.h"
#include "platform/random.h"
#include "saver/snowfall.h"

// The density where neither the user nor the mode file gives one.
constexpr uint8_t DefaultSnowMode = 3;

// The saver's timer: as fast as the system timer allows.
inline const platform::TimerDesign TickTimer{.Name = "timMAIN", .Interval = 1, .Enabled = true};

struct SnowfallState {
    FlakeField Flakes{};
    uint8_t SnowMode = DefaultSnowMode;
    platform::Random random;

    // One tick on a target that clears with Cls and draws with Circle, filling solid white: a form
    // or a framework's window.
    template <class Target>
    void Tick(Target& target, int w, int h) {
        struct WhiteDiscs {
            Target& target;
            void Clear() { target.Cls(); }
            void Disc(int16_t x, int16_t y, uint8_t radius) { target.Circle(x, y, radius, platform::vbWhite); }
        } canvas{target};
        ::Tick(Flakes, SnowMode, w, h, random, canvas);
    }
};

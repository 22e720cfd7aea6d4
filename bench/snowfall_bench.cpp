// The saver's per-tick cost: the field logic alone, and a whole frame drawn through the platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>

#include "platform/application.h"
#include "platform/forms.h"
#include "platform/random.h"
#include "saver/snowfall.h"

namespace {

struct NullCanvas {
    void Clear() {}
    void Disc(int16_t x, int16_t y, uint8_t r) { benchmark::DoNotOptimize(x + y + r); }
};

void Tick250(benchmark::State& state) {
    FlakeField flakes{};
    platform::Random random;
    random.Randomize();
    NullCanvas canvas;
    for (int i = 0; i < 2000; ++i) Tick(flakes, 5, 1920, 1080, random, canvas);   // a full field
    for (auto _ : state) Tick(flakes, 5, 1920, 1080, random, canvas);
}
BENCHMARK(Tick250);

struct FormCanvas {
    platform::Form& form;
    void Clear() { form.Cls(); }
    void Disc(int16_t x, int16_t y, uint8_t r) { form.Circle(x, y, r, platform::vbWhite); }
};

// One clear and 250 discs into a 1920 × 1080 retained drawing, then the repaint of what changed.
void Frame1080p(benchmark::State& state) {
    platform::Form form({.BorderStyle = platform::vbBSNone, .BackColor = platform::vbBlack,
                         .ScaleMode = platform::vbPixels, .AutoRedraw = true, .FillStyle = platform::vbFSSolid,
                         .FillColor = platform::vbWhite, .ClientWidth = 1920 * 15, .ClientHeight = 1080 * 15});
    form.Show();
    FlakeField flakes{};
    platform::Random random;
    random.Randomize();
    FormCanvas canvas{form};
    for (int i = 0; i < 2000; ++i) Tick(flakes, 5, 1920, 1080, random, canvas);
    const bool repaint = state.range(0);
    for (auto _ : state) {
        Tick(flakes, 5, 1920, 1080, random, canvas);
        if (repaint) QApplication::processEvents();
    }
}
BENCHMARK(Frame1080p)->Arg(0)->Arg(1)->ArgNames({"repaint"})->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    platform::Application app(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}

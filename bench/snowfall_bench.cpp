// The saver's per-tick cost: the field logic alone; a frame kept as its list and the change taken
// from it, which is all the client does on X11, at two screen sizes; and a whole frame drawn through
// a form and repainted as pixels by Qt, as on platforms without the server's fills.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>

#include "platform/application.h"
#include "platform/forms.h"
#include "platform/random.h"
#include "platform/retained.h"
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

struct ListCanvas {
    platform::RetainedDrawing& drawing;
    void Clear() { drawing.Cls(platform::vbBlack); }
    void Disc(int16_t x, int16_t y, uint8_t r) { drawing.Circle(x, y, r, platform::vbWhite, platform::vbWhite); }
};

void FrameChange(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    platform::RetainedDrawing drawing;
    drawing.Resize(w, h);
    FlakeField flakes{};
    platform::Random random;
    random.Randomize();
    ListCanvas canvas{drawing};
    for (int i = 0; i < 4000; ++i) Tick(flakes, 5, w, h, random, canvas), drawing.TakeChange();
    std::size_t rects = 0;
    for (auto _ : state) {
        Tick(flakes, 5, w, h, random, canvas);
        const auto change = drawing.TakeChange();
        rects += change.clear.size() + change.fills.size();
        benchmark::DoNotOptimize(change.fills.data());
    }
    state.counters["rects"] = benchmark::Counter(double(rects), benchmark::Counter::kAvgIterations);
}
BENCHMARK(FrameChange)->Args({1920, 1080})->Args({3840, 2160})->ArgNames({"w", "h"})->Unit(benchmark::kMicrosecond);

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

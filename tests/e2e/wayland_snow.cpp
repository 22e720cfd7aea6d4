// The snowfall on the Wayland saver surfaces, at 64 ticks a second, ended as the saver ends: by a key
// released, a button released, the third move, or the keys taken by another client. Prints the
// field's size once the surfaces are up and again whenever it changes, the reason it ended, and with
// --ticks the ticks shown per second at the end.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/application.h"
#include "platform/deadline.h"
#include "platform/native/loop.h"
#include "platform/wayland/saverwindow.h"
#include "saver/snowfall.h"

namespace {

struct Drawing {
    platform::RetainedDrawing& d;
    void Clear() { d.Cls(0); }
    void Disc(int16_t x, int16_t y, uint8_t r) { d.Circle(x, y, r, 0xFFFFFF, 0xFFFFFF); }
};

}  // namespace

int main(int argc, char** argv) {
    platform::Application program(1, argv, "snowsaver");
    const bool countTicks = argc > 1 && std::strcmp(argv[1], "--ticks") == 0;
    platform::RetainedDrawing drawing;
    FlakeField flakes{};
    MoveDetector moves;
    std::mt19937_64 engine(std::random_device{}());
    std::uniform_real_distribution<double> uniform(0, 1);
    auto rnd = [&] { return uniform(engine); };
    long ticks = 0;
    bool up = false;
    const auto start = std::chrono::steady_clock::now();
    auto end = [&](const char* why) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("ended: %s\n", why);
        if (countTicks) std::printf("ticks/s %.2f\n", double(ticks) / seconds);
        std::fflush(stdout);
        std::_Exit(0);
    };
    std::unique_ptr<platform::wayland::SaverWindow> window = platform::wayland::SaverWindow::Open({
        .keyUp = [&] { end("key"); },
        .mouseUp = [&] { end("button"); },
        .mouseMove = [&](int x, int y) { if (moves.Moved(float(x), float(y))) end("moves"); },
        .resized = [&](int w, int h) {
            drawing.Resize(w, h);
            if (!up) return;
            std::printf("field %dx%d\n", w, h);
            std::fflush(stdout);
        },
        .keysLost = [&] { end("keys lost"); },
    });
    drawing.Resize(window->Width(), window->Height());
    std::printf("field %dx%d %s\n", window->Width(), window->Height(), window->OnLayerShell() ? "layer" : "toplevel");
    std::fflush(stdout);
    up = true;

    platform::Deadline deadline(std::chrono::milliseconds(1));
    deadline.Start(std::chrono::steady_clock::now());
    std::unique_ptr<platform::native::OneShot> timer;
    timer = platform::loop::MakeTimer([&] {
        Drawing canvas{drawing};
        Tick(flakes, 5, drawing.Width(), drawing.Height(), rnd, canvas);
        window->Present(drawing);
        ++ticks;
        const auto now = std::chrono::steady_clock::now();
        deadline.Advance(now);
        timer->Arm(deadline.Remaining(now));
    });
    timer->Arm(deadline.Remaining(std::chrono::steady_clock::now()));
    platform::loop::Run();
    return 0;
}

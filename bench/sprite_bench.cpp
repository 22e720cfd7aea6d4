// The library's drawing against the plain memory work it rests on: block copies, masked sprites, the
// wrapping scroll and the mask scan; its whole-file read against one plain read; and the start of a
// sound from memory. The summary after the table gives each one's ratio to its baseline.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "platform/application.h"
#include "platform/program.h"
#include "platform/forms.h"
#include "platform/gdi32.h"
#include "platform/winmm.h"
#include "sprite/modSPRITE.h"

namespace {

using platform::Surface;

constexpr int FrameWidth = 1920, FrameHeight = 1080;
constexpr std::size_t FrameBytes = std::size_t(FrameWidth) * FrameHeight * 4;

int savedArgc;
char** savedArgv;
std::unique_ptr<platform::Application> application;

// Made by the first benchmark that needs forms, so that the others run without a window system.
void NeedForms() {
    if (!application) application = std::make_unique<platform::Application>(savedArgc, savedArgv);
}

// A surface whose pixels differ from one another, so that no copy can pass for a fill.
void Pattern(Surface& s) {
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x) s.Row(y)[x] = 0xFF000000u | uint32_t(x * 2654435761u ^ y * 40503u);
}

void BitBltCopy1080p(benchmark::State& state) {
    Surface source(FrameWidth, FrameHeight), dest(FrameWidth, FrameHeight);
    Pattern(source);
    for (auto _ : state) {
        platform::BitBlt(dest.hdc(), 0, 0, FrameWidth, FrameHeight, source.hdc(), 0, 0, platform::SRCCOPY);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FrameBytes));
}
BENCHMARK(BitBltCopy1080p)->Unit(benchmark::kMicrosecond);

void Memcpy1080p(benchmark::State& state) {
    std::vector<uint32_t> source(FrameBytes / 4), dest(FrameBytes / 4);
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = uint32_t(i * 2654435761u);
    for (auto _ : state) {
        std::memcpy(dest.data(), source.data(), FrameBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FrameBytes));
}
BENCHMARK(Memcpy1080p)->Unit(benchmark::kMicrosecond);

// One sprite drawn as the library draws it: the mask ANDed, then the image ORed. The target is 10 µs.
void MaskedSprite64(benchmark::State& state) {
    Surface image(64, 64), mask(64, 64), target(FrameWidth, FrameHeight);
    Pattern(image);
    Pattern(target);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            mask.Row(y)[x] = (x - 32) * (x - 32) + (y - 32) * (y - 32) < 900 ? 0xFF000000u : 0xFFFFFFFFu;
    for (auto _ : state) {
        platform::BitBlt(target.hdc(), 900, 500, 64, 64, mask.hdc(), 0, 0, platform::SRCAND);
        platform::BitBlt(target.hdc(), 900, 500, 64, 64, image.hdc(), 0, 0, platform::SRCPAINT);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 64 * 64 * 4 * 2);
}
BENCHMARK(MaskedSprite64)->Unit(benchmark::kMicrosecond);

// A source and a target of a whole frame, with the offsets near both far edges: four pieces per call.
void ScrollBackgroundFourPieces1080p(benchmark::State& state) {
    NeedForms();
    platform::Form host({.ScaleMode = platform::vbPixels});
    platform::PictureBox source(host, {.Name = "picBGOriginal", .Width = FrameWidth, .Height = FrameHeight,
                                       .ScaleMode = platform::vbPixels});
    platform::PictureBox target(host, {.Name = "picVIEW", .Width = FrameWidth, .Height = FrameHeight,
                                       .ScaleMode = platform::vbPixels});
    Pattern(source.Image());
    modSPRITE::BgOffsetX = FrameWidth - 40;
    modSPRITE::BgOffsetY = FrameHeight - 30;
    const modSPRITE::ScrollCopies plan = modSPRITE::PlanScroll(modSPRITE::BgOffsetX, modSPRITE::BgOffsetY,
                                                               target.ScaleWidth(), target.ScaleHeight(),
                                                               source.ScaleWidth(), source.ScaleHeight());
    if (plan.Count != 4) state.SkipWithError("the offsets do not give four pieces");
    for (auto _ : state) {
        modSPRITE::ScrollBackground(target, source, 0, 0);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FrameBytes));
}
BENCHMARK(ScrollBackgroundFourPieces1080p)->Unit(benchmark::kMicrosecond);

// 256 × 256 with a disc of the key colour in the middle, restored before each scan: a second scan
// would find no key colour left.
constexpr int MaskSide = 256;
constexpr platform::COLORREF Key = 0x00FF00FF;

void PaintKeyedImage(Surface& s) {
    Pattern(s);
    for (int y = 0; y < MaskSide; ++y)
        for (int x = 0; x < MaskSide; ++x)
            if ((x - 128) * (x - 128) + (y - 128) * (y - 128) > 100 * 100) s.Row(y)[x] = Surface::FromColour(Key);
}

void BuildSpriteMask256(benchmark::State& state) {
    NeedForms();
    platform::Form host({.ScaleMode = platform::vbPixels});
    platform::PictureBoxArray images(host, {.Name = "picSpriteImage", .Width = MaskSide, .Height = MaskSide,
                                            .ScaleMode = platform::vbPixels});
    platform::PictureBoxArray masks(host, {.Name = "picSpriteMask", .Width = MaskSide, .Height = MaskSide,
                                           .ScaleMode = platform::vbPixels});
    for (auto _ : state) {
        state.PauseTiming();
        PaintKeyedImage(images[0].Image());
        state.ResumeTiming();
        modSPRITE::BuildSpriteMask(host, 0, Key);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * MaskSide * MaskSide);
}
BENCHMARK(BuildSpriteMask256)->Unit(benchmark::kMicrosecond);

// The same result written straight into the rows: what the per-pixel calls cost on top of the work.
void PlainMaskLoop256(benchmark::State& state) {
    Surface image(MaskSide, MaskSide), mask(MaskSide, MaskSide);
    const uint32_t key = Surface::FromColour(Key);
    const uint32_t black = Surface::FromColour(0), white = Surface::FromColour(0xFFFFFF);
    for (auto _ : state) {
        state.PauseTiming();
        PaintKeyedImage(image);
        state.ResumeTiming();
        for (int y = 0; y < MaskSide; ++y) {
            uint32_t* pixels = image.Row(y);
            uint32_t* out = mask.Row(y);
            for (int x = 0; x < MaskSide; ++x) {
                if (pixels[x] == key) {
                    pixels[x] = black;
                    out[x] = white;
                } else {
                    out[x] = black;
                }
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * MaskSide * MaskSide);
}
BENCHMARK(PlainMaskLoop256)->Unit(benchmark::kMicrosecond);

// ---- Whole files ----

constexpr std::size_t BigFileBytes = std::size_t(64) << 20;

// Lines of text, made once per run in a folder of its own and removed at the end. Both readers find
// it in the page cache, so they are compared on what they do, not on the disk.
const std::string& BigFile() {
    static const struct Made {
        std::string folder, path;
        Made() {
            const char* tmp = std::getenv("TMPDIR");
            std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/sprite_bench.XXXXXX";
            if (!mkdtemp(pattern.data())) std::abort();
            folder = pattern;
            path = folder + "/big.txt";
            std::string block(4096, '\n');
            for (std::size_t i = 0; i < block.size(); ++i)
                if (i % 64 != 63) block[i] = char('a' + (i * 7 + i / 64) % 26);
            std::string text;
            while (text.size() < BigFileBytes) text += block;
            const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd < 0 || write(fd, text.data(), text.size()) != ssize_t(text.size()) || close(fd) != 0) std::abort();
        }
        ~Made() {
            unlink(path.c_str());
            rmdir(folder.c_str());
        }
    } made;
    return made.path;
}

void ReadWholeFile64MiB(benchmark::State& state) {
    const std::string& path = BigFile();
    std::string text;
    for (auto _ : state) {
        if (!modSPRITE::ReadWholeFile(path, text) || text.size() != BigFileBytes) {
            state.SkipWithError("the file did not read whole");
            break;
        }
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(BigFileBytes));
}
// Half a second is a single pass of it: a few more steady the figure.
BENCHMARK(ReadWholeFile64MiB)->Unit(benchmark::kMillisecond)->MinTime(2);

// The least a whole-file read can do: open, one read into a buffer that is there already, close.
void OneRead64MiB(benchmark::State& state) {
    const std::string& path = BigFile();
    std::vector<char> buffer(BigFileBytes, 1);
    for (auto _ : state) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const ssize_t n = fd < 0 ? -1 : read(fd, buffer.data(), buffer.size());
        if (fd >= 0) close(fd);
        if (n != ssize_t(BigFileBytes)) {
            state.SkipWithError("one read did not give the whole file");
            break;
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(BigFileBytes));
}
BENCHMARK(OneRead64MiB)->Unit(benchmark::kMillisecond);

// ---- Sound ----

// 10 s of a two-tone chord, 44.1 kHz 16-bit stereo: large enough that copying or decoding it whole
// at the start would show.
std::string LongWave() {
    constexpr uint32_t rate = 44100, frames = rate * 10, dataBytes = frames * 4;
    std::string wave;
    auto put = [&](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) wave += char(value >> 8 * i & 0xFF);
    };
    wave += "RIFF", put(36 + dataBytes, 4), wave += "WAVEfmt ", put(16, 4), put(1, 2), put(2, 2);
    put(rate, 4), put(rate * 4, 4), put(4, 2), put(16, 2), wave += "data", put(dataBytes, 4);
    for (uint32_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        put(uint16_t(int16_t(8000 * std::sin(2 * std::numbers::pi * 440 * t))), 2);
        put(uint16_t(int16_t(8000 * std::sin(2 * std::numbers::pi * 660 * t))), 2);
    }
    return wave;
}

// The first start in a process connects to the sound server, once: it is made before the timing,
// timed alone and reported beside. Each timed start replaces the sound the one before started.
void PlayWaveFromMemory10s(benchmark::State& state) {
    NeedForms();
    static const std::string wave = LongWave();
    static const auto first = [] {
        const auto start = std::chrono::steady_clock::now();
        const int started = platform::sndPlaySoundA(wave, platform::SND_ASYNC | platform::SND_MEMORY);
        return std::pair(started != 0,
                         std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }();
    for (auto _ : state) {
        modSPRITE::PlayWaveFromMemory(wave);
        // What the host's event loop would do between two starts, left out of the time.
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetLabel(first.first ? "on an output device" : "no output device: nothing plays");
    state.counters["first_call_ms"] = first.second;
}
BENCHMARK(PlayWaveFromMemory10s)->Unit(benchmark::kMicrosecond);

// Google Benchmark 1.8 tells a failed run by `skipped`, where 1.7 had `error_occurred`.
template <class Run> bool Failed(const Run& run) {
    if constexpr (requires { run.skipped; }) return run.skipped != decltype(run.skipped){};
    else return run.error_occurred;
}

// Shows the table as usual, then each library benchmark's time over its baseline's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Given a reporter of its own, the library no longer decides on colour: only a terminal gets it.
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        // With repetitions the median, which comes after the single runs, has the last word. Keyed by
        // the function alone, which a benchmark's own minimum time does not rename.
        for (const Run& run : runs)
            if (!Failed(run) && (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")) {
                nanoseconds[run.run_name.function_name] = run.GetAdjustedRealTime() * Scale(run.time_unit);
                labels[run.run_name.function_name] = run.report_label;
                if (auto c = run.counters.find("first_call_ms"); c != run.counters.end())
                    firstCallMs[run.run_name.function_name] = c->second.value;
            }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const std::pair<const char*, const char*> pairs[] = {
            {"BitBltCopy1080p", "Memcpy1080p"},
            {"ScrollBackgroundFourPieces1080p", "Memcpy1080p"},
            {"BuildSpriteMask256", "PlainMaskLoop256"},
        };
        std::ostream& out = GetOutputStream();
        for (const auto& [library, baseline] : pairs)
            if (nanoseconds.count(library) && nanoseconds.count(baseline))
                out << library << " / " << baseline << " = " << nanoseconds[library] / nanoseconds[baseline] << "\n";
        if (nanoseconds.count("MaskedSprite64"))
            out << "MaskedSprite64 = " << nanoseconds["MaskedSprite64"] / 1000 << " us (target: under 10 us)\n";
        // Throughput is the other way round from time.
        if (nanoseconds.count("ReadWholeFile64MiB") && nanoseconds.count("OneRead64MiB"))
            out << "ReadWholeFile64MiB throughput / OneRead64MiB throughput = "
                << nanoseconds["OneRead64MiB"] / nanoseconds["ReadWholeFile64MiB"] << " (target: at least 0.5)\n";
        if (const char* name = "PlayWaveFromMemory10s"; nanoseconds.count(name))
            out << name << " = " << nanoseconds[name] / 1e6 << " ms per call (target: under 5 ms), " << labels[name]
                << "; the process's first call, untimed: " << firstCallMs[name] << " ms\n";
    }

private:
    static double Scale(benchmark::TimeUnit unit) {
        switch (unit) {
        case benchmark::kSecond: return 1e9;
        case benchmark::kMillisecond: return 1e6;
        case benchmark::kMicrosecond: return 1e3;
        default: return 1;
        }
    }
    std::map<std::string, double> nanoseconds;
    std::map<std::string, std::string> labels;
    std::map<std::string, double> firstCallMs;
};

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    savedArgc = argc, savedArgv = argv;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Ends as the platform's programs do: Qt Multimedia's sound server thread can trip over its own
    // teardown among the static destructors.
    platform::End(0);
}

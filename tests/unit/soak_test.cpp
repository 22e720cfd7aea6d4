// The tick run for a long time over every mode and drawing-area size, the field checked after each
// tick. SOAK_TICKS sets how many ticks (100000 by default), SOAK_SEED the random sequence.
#include "platform/random.h"
#include "saver/snowfall.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int MaxW = 7680, MaxH = 4320;

// The field between two guard blocks, so that a tick straying outside slots 0 to 249 writes into one.
// The pattern reads as an active flake of radius 165, so even a read of a guard slot shows.
constexpr int GuardSlots = 64;
constexpr unsigned char Pattern = 0xA5;
struct GuardedField {
    Flake before[GuardSlots];
    FlakeField flakes;
    Flake after[GuardSlots];
};
static_assert(offsetof(GuardedField, flakes) == sizeof(Flake) * GuardSlots);
static_assert(offsetof(GuardedField, after) == offsetof(GuardedField, flakes) + sizeof(FlakeField));

bool Intact(const Flake (&guard)[GuardSlots]) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(guard);
    return std::all_of(bytes, bytes + sizeof guard, [](unsigned char b) { return b == Pattern; });
}

// Checks the calls as they come against the field as it was before the tick: one clear first, then
// one disc for each active served slot, in slot order, where that slot was.
struct CheckingCanvas {
    const FlakeField& old;
    int served;
    int clears = 0, next = 0;
    std::string fault;

    void Clear() {
        if (clears++ || next) Fault("a second clear, or a clear after a disc");
    }
    void Disc(int16_t x, int16_t y, uint8_t radius) {
        while (next < served && old[next].Speed == 0) ++next;
        if (next == served) return Fault("a disc beyond the active served slots");
        const Flake& f = old[next++];
        if (radius < 1 || radius > 10) Fault("a disc of radius " + std::to_string(radius));
        if (x != f.X || y != f.Y || radius != f.Radius) Fault("a disc elsewhere than slot " + std::to_string(next - 1));
    }
    void Fault(const std::string& what) {
        if (fault.empty()) fault = what;
    }
};

// What one tick over w × h may have done to the field, given the field before it; empty when all holds.
std::string Check(const FlakeField& old, const FlakeField& now, const CheckingCanvas& canvas, uint8_t mode, int w, int h) {
    if (!canvas.fault.empty()) return canvas.fault;
    if (canvas.clears != 1) return std::to_string(canvas.clears) + " clears";
    const int served = ServedSlots(mode);
    int active = 0, started = 0;
    bool anyFree = false;
    for (int i = 0; i < FlakeSlots; ++i) {
        const Flake& a = old[i];
        const Flake& b = now[i];
        auto slot = [i] { return "slot " + std::to_string(i) + ": "; };
        if (i >= served) {
            if (std::memcmp(&a, &b, sizeof a)) return slot() + "changed, but the mode serves " + std::to_string(served);
            continue;
        }
        if (a.Speed) ++active;
        else anyFree = true;
        if (b.Speed == 0) {
            if (a.Speed && a.Y + a.Speed <= h) return slot() + "freed before its flake left the area";
            continue;
        }
        if (b.Radius < 1 || b.Radius > 10) return slot() + "active with radius " + std::to_string(b.Radius);
        if (b.Y > h) return slot() + "still active below the bottom";
        if (a.Speed == 0) {
            ++started;
            if (b.X < 0 || b.X >= w || b.Y != -10 || b.Speed > h / 200 + 1)
                return slot() + "started outside the area or faster than its height allows";
        } else if (b.Speed != a.Speed || b.Radius != a.Radius || b.Y != a.Y + a.Speed || std::abs(b.X - a.X) > 1) {
            return slot() + "moved other than by its speed and one step sideways";
        }
    }
    if (started != int(anyFree))
        return std::to_string(started) + " flakes started where " + (anyFree ? "one" : "none") + " should";
    if (canvas.next < served && std::any_of(old.begin() + canvas.next, old.begin() + served, [](const Flake& f) { return f.Speed != 0; }))
        return "fewer discs than the " + std::to_string(active) + " active served slots";
    return {};
}

// A stretch of ticks over one mode and width; each tick draws its height afresh from the range.
struct Scene {
    int mode, w, lowH, highH, ticks;
};

// The extremes, in an order that also lets heights drop below flakes already falling.
const std::vector<Scene> Extremes = {
    {5, 1, 1, 1, 2000},               // 1 × 1
    {5, MaxW, MaxH, MaxH, 20000},     // the largest area, long enough to fill the field
    {5, MaxW, 1, 199, 3000},          // a drop below every flake; speed 1 only
    {0, 1920, 1, MaxH, 500},          // no slot served
    {1, 1920, 1000, 1080, 3000},      // 50 served, the rest left as the last scene of 5 left them
    {6, 640, 200, 480, 2000},         // modes above 5 serve the whole field
    {255, 800, 600, 600, 2000},
    {5, 1024, 768, 768, 3000},        // a full field, then
    {5, 1024, 10, 20, 1000},          // the height drops below flakes already falling
};

int Between(platform::Random& rnd, int low, int high) { return low + int(rnd() * (high - low + 1)); }

Scene RandomScene(platform::Random& rnd) {
    const int mode = rnd() < 0.7 ? Between(rnd, 0, 5) : Between(rnd, 6, 255);
    const double r = rnd();
    const int w = r < 0.05 ? 1 : r < 0.1 ? MaxW : Between(rnd, 1, MaxW);
    const double s = rnd();
    const int h = s < 0.05 ? 1 : s < 0.1 ? MaxH : s < 0.4 ? Between(rnd, 1, 199) : Between(rnd, 200, MaxH);
    return {mode, w, h, std::min(MaxH, h + Between(rnd, 0, 40)), Between(rnd, 1, 5000)};
}

long PeakRssKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

unsigned long long FromEnvironment(const char* name, unsigned long long fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::strtoull(text, nullptr, 10) : fallback;
}

TEST(SnowSoak, EveryTickKeepsTheFieldSoundOverAllModesAndAreas) {
    const auto ticks = FromEnvironment("SOAK_TICKS", 100000);
    const auto seed = FromEnvironment("SOAK_SEED", 20240229);
    std::cout << "soak: " << ticks << " ticks, SOAK_SEED=" << seed << std::endl;

    platform::Random rnd;
    rnd.Seed(seed);
    GuardedField field;
    std::memset(&field, Pattern, sizeof field);
    field.flakes = {};
    const long peakBefore = PeakRssKb();
    const auto start = std::chrono::steady_clock::now();

    unsigned long long done = 0;
    for (std::size_t s = 0; done < ticks; ++s) {
        const Scene scene = s < Extremes.size() ? Extremes[s] : RandomScene(rnd);
        for (int t = 0; t < scene.ticks && done < ticks; ++t, ++done) {
            const int h = Between(rnd, scene.lowH, scene.highH);
            const FlakeField old = field.flakes;
            CheckingCanvas canvas{old, ServedSlots(uint8_t(scene.mode))};
            Tick(field.flakes, uint8_t(scene.mode), scene.w, h, rnd, canvas);
            std::string fault = Check(old, field.flakes, canvas, uint8_t(scene.mode), scene.w, h);
            if (fault.empty() && !(Intact(field.before) && Intact(field.after))) fault = "a guard block was written";
            if (!fault.empty()) {
                std::ostringstream where;
                where << "tick " << done << " (scene " << s << ", its tick " << t << "), mode " << scene.mode
                      << ", area " << scene.w << " x " << h << ", SOAK_SEED=" << seed;
                FAIL() << fault << " at " << where.str();
            }
        }
    }

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long peakAfter = PeakRssKb();
    std::cout << "soak: " << done << " ticks in " << seconds << " s, " << std::lround(done / seconds)
              << " ticks/s; peak RSS " << peakBefore << " kB before, " << peakAfter << " kB after" << std::endl;
    RecordProperty("ticks", std::to_string(done));
    RecordProperty("ticks_per_second", std::to_string(std::lround(done / seconds)));
    RecordProperty("peak_rss_kb_before", std::to_string(peakBefore));
    RecordProperty("peak_rss_kb_after", std::to_string(peakAfter));
}

}  // namespace

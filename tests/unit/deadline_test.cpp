#include "platform/deadline.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using platform::Deadline;

const Deadline::Clock::time_point t0{};

TEST(Deadline, AnIntervalBecomesAPeriodOfAtLeastTheSystemTimers) {
    struct Case {
        std::chrono::milliseconds interval;
        bool ticks;
        std::chrono::nanoseconds firstWait;
    } cases[] = {
        {0ms, false, 0ms},       {-5ms, false, 0ms}, {1ms, true, 15625us},
        {15ms, true, 15625us},   {16ms, true, 16ms}, {100ms, true, 100ms},
    };
    for (const auto& c : cases) {
        Deadline d(c.interval);
        EXPECT_EQ(d.Ticks(), c.ticks) << c.interval.count();
        if (!c.ticks) continue;
        d.Start(t0);
        EXPECT_EQ(d.Remaining(t0), c.firstWait) << c.interval.count();
    }
}

TEST(Deadline, ATimerCountedInMillisecondsTicks64TimesASecondWithoutDrift) {
    Deadline d(1ms);
    auto now = t0;
    d.Start(now);
    for (int tick = 0; tick < 640; ++tick) {
        now += std::chrono::ceil<std::chrono::milliseconds>(d.Remaining(now));   // exactly when asked
        d.Advance(now);
    }
    // Each wait is rounded up, but the deadline stays on the 15.625 ms grid.
    EXPECT_LE(now - t0, 10s + 1ms);
    EXPECT_GE(now - t0, 10s - 1ms);
}

TEST(Deadline, AnOverrunDelaysTheNextTickInsteadOfABurst) {
    Deadline d(100ms);
    d.Start(t0);
    // The tick due at 100 ms ran until 350 ms: those due at 200 and 300 ms are not made up. One tick
    // is due now, and the one after it a whole period later.
    d.Advance(t0 + 350ms);
    EXPECT_EQ(d.Remaining(t0 + 350ms), 0ms);
    d.Advance(t0 + 350ms);
    EXPECT_EQ(d.Remaining(t0 + 350ms), 100ms);
    // Woken late, it does not wait again: a deadline already past is due now.
    EXPECT_EQ(d.Remaining(t0 + 500ms), 0ms);
}

// A system timer with a 15.625 ms clock: it never fires early, and a wait ends only at one of the
// clock's interrupts, as SetTimer and a plain waitable timer do on Windows.
Deadline::Clock::time_point OnTheSystemClock(Deadline::Clock::time_point now, std::chrono::nanoseconds wait) {
    const auto at = (now - t0) + wait;
    return t0 + (at + Deadline::Resolution - 1ns) / Deadline::Resolution * Deadline::Resolution;
}

TEST(Deadline, ASystemClockThatRoundsEveryWaitUpToItsPeriodStillGives64EvenTicksASecond) {
    struct Case {
        std::chrono::nanoseconds start;   // where the first tick's schedule lies on the system clock
        std::chrono::nanoseconds work;    // how long each tick takes
    } cases[] = {{0ms, 0ms}, {7300us, 0ms}, {0ms, 3ms}, {7300us, 12ms}, {1us, 15ms}};
    for (const auto& c : cases) {
        Deadline d(1ms);
        auto now = t0 + c.start;
        d.Start(now);
        int ticks = 0;
        auto last = now;
        std::chrono::nanoseconds shortest = 1s;
        while (now < t0 + 10s) {
            now = OnTheSystemClock(now, d.Remaining(now));
            if (ticks++) shortest = std::min<std::chrono::nanoseconds>(shortest, now - last);
            last = now;
            now += c.work;
            d.Advance(now);
        }
        const auto name = std::to_string(c.start.count()) + " ns, " + std::to_string(c.work.count()) + " ns of work";
        EXPECT_NEAR(ticks / 10.0, 64.0, 0.5) << name;
        // Two ticks in one period would show as one frame that moved twice.
        EXPECT_EQ(shortest, Deadline::Resolution) << name;
    }
}

}  // namespace

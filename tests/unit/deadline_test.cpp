#include "platform/deadline.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using platform::Deadline;

const Deadline::Clock::time_point t0{};

TEST(Deadline, AnIntervalBecomesAPeriodOfAtLeastTheSystemTimersAndWaitsRoundUpToMilliseconds) {
    struct Case {
        std::chrono::milliseconds interval;
        bool ticks;
        std::chrono::milliseconds firstWait;
    } cases[] = {
        {0ms, false, 0ms},  {-5ms, false, 0ms}, {1ms, true, 16ms},   // 15.625 ms, rounded up
        {15ms, true, 16ms}, {16ms, true, 16ms}, {100ms, true, 100ms},
    };
    for (const auto& c : cases) {
        Deadline d(c.interval);
        EXPECT_EQ(d.Ticks(), c.ticks) << c.interval.count();
        if (!c.ticks) continue;
        d.Start(t0);
        EXPECT_EQ(d.Wait(t0), c.firstWait) << c.interval.count();
    }
}

TEST(Deadline, WaitsTakenAsGivenTick64TimesASecondWithoutDrift) {
    Deadline d(1ms);
    auto now = t0;
    d.Start(now);
    for (int tick = 0; tick < 640; ++tick) {
        now += d.Wait(now);   // a timer that fires exactly when asked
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
    EXPECT_EQ(d.Wait(t0 + 350ms), 0ms);
    d.Advance(t0 + 350ms);
    EXPECT_EQ(d.Wait(t0 + 350ms), 100ms);
    // Woken late, it does not wait again: a deadline already past is due now.
    EXPECT_EQ(d.Wait(t0 + 500ms), 0ms);
}

}  // namespace

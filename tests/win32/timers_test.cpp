// The forms' timers as the loop's wait sees them: each on its deadline as given, fired once whether
// the loop or a modal loop's timer procedure gets there first.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/native/window.h"
#include "platform/win32/system.h"
#include "platform/win32/waittimer.h"

namespace {

using namespace std::chrono_literals;
using platform::native::MakeTimer;
using platform::win32::FireDueTimers;
using platform::win32::UntilNextTimer;

// Whether a WM_TIMER comes within the time given, dispatched as a modal loop would.
bool TimerMessageWithin(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
        MSG message;
        if (PeekMessageW(&message, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) return DispatchMessageW(&message), true;
        Sleep(1);
    }
    return false;
}

TEST(Timers, TheLoopWaitsForTheDeadlineAsGivenAndFiresItOnce) {
    int fired = 0;
    auto shot = MakeTimer([&] { ++fired; }, nullptr);
    EXPECT_FALSE(UntilNextTimer());
    shot->Arm(15'625'000ns);
    // Not rounded to 16 ms: on Windows that would wait two periods of the system's clock.
    const auto wait = UntilNextTimer();
    ASSERT_TRUE(wait);
    EXPECT_GT(*wait, 15ms);
    EXPECT_LE(*wait, 15'625'000ns);
    FireDueTimers();
    EXPECT_EQ(fired, 0);

    platform::win32::WaitTimer timer;
    timer.Set(*UntilNextTimer());
    while (!timer.WaitForInputOrDue()) TimerMessageWithin(0ms);
    FireDueTimers();
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(UntilNextTimer());
    // Its timer procedure is gone with it: a modal loop does not fire it again.
    EXPECT_FALSE(TimerMessageWithin(60ms));
    EXPECT_EQ(fired, 1);
}

TEST(Timers, AModalLoopFiresItThroughItsProcedureAndTheLoopThenHasNothingDue) {
    int fired = 0;
    auto shot = MakeTimer([&] { ++fired; }, nullptr);
    shot->Arm(1ms);
    ASSERT_TRUE(TimerMessageWithin(5s));
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(UntilNextTimer());
    FireDueTimers();
    EXPECT_EQ(fired, 1);
}

TEST(Timers, OneRoundFiresEachDueTimerOnceWhatItsHandlersDo) {
    int first = 0, second = 0, stopped = 0;
    std::unique_ptr<platform::native::OneShot> a, b, c;
    // a arms itself again for now, as a tick that overran does; b stops c, due with it.
    a = MakeTimer([&] { ++first, a->Arm(0ns); }, nullptr);
    b = MakeTimer([&] { ++second, c->Stop(); }, nullptr);
    c = MakeTimer([&] { ++stopped; }, nullptr);
    a->Arm(0ns), b->Arm(0ns), c->Arm(0ns);
    FireDueTimers();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(stopped, 0);
    EXPECT_EQ(UntilNextTimer(), 0ns);
    FireDueTimers();
    EXPECT_EQ(first, 2);
    a->Stop();
    EXPECT_FALSE(UntilNextTimer());
}

}  // namespace

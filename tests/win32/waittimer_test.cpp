// The timer of the message wait: never due early, due at once for no wait, and no hindrance to input.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/win32/waittimer.h"

namespace {

using namespace std::chrono_literals;
using platform::win32::WaitTimer;
using Clock = std::chrono::steady_clock;

TEST(WaitTimer, IsDueAfterItsWaitAndNeverBefore) {
    WaitTimer timer;
    for (const auto wait : {std::chrono::nanoseconds(15'625'000), std::chrono::nanoseconds(40ms)}) {
        const auto start = Clock::now();
        timer.Set(wait);
        EXPECT_TRUE(timer.WaitForInputOrDue());
        EXPECT_GE(Clock::now() - start, wait);
    }
    // Set again before it is due, it is due at the new time: a wait of none is due at once.
    timer.Set(1h);
    timer.Set(0ns);
    EXPECT_TRUE(timer.WaitForInputOrDue());
}

TEST(WaitTimer, InputEndsTheWaitFirstEvenWhenItCameBefore) {
    WaitTimer timer;
    timer.Set(1h);
    // Posted before the wait and not yet read: the loop peeked before this message came.
    ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_APP, 0, 0));
    EXPECT_FALSE(timer.WaitForInputOrDue());
    MSG message;
    EXPECT_TRUE(PeekMessageW(&message, nullptr, WM_APP, WM_APP, PM_REMOVE));
}

}  // namespace

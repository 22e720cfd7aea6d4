#pragma once
// A timer's deadline in the message wait the loop makes: a waitable timer, of high resolution where
// the system offers one, so that a wait is not rounded up to the system's 15.625 ms clock as
// SetTimer rounds it. Included only by src/platform/win32/*.cpp and their tests.
#include <chrono>

#include "platform/win32/system.h"

namespace platform::win32 {

class WaitTimer {
public:
    WaitTimer();
    ~WaitTimer();
    WaitTimer(const WaitTimer&) = delete;
    WaitTimer& operator=(const WaitTimer&) = delete;

    // Whether the system gave the high-resolution kind (Windows 10 1803 on).
    bool HighResolution() const { return highResolution; }
    // Due when wait has passed from now; never earlier, and at once for a wait of 0.
    void Set(std::chrono::nanoseconds wait);
    // Waits until input is in the queue, or is already there, or the timer is due: true for the timer.
    bool WaitForInputOrDue() const;

private:
    HANDLE timer = nullptr;
    bool highResolution = false;
};

}  // namespace platform::win32

#include "platform/win32/waittimer.h"

#include "platform/error.h"

namespace platform::win32 {

namespace {
// Not in every compiler's headers yet; the value the system documents.
constexpr DWORD HighResolutionTimer = 0x00000002;
}  // namespace

WaitTimer::WaitTimer() {
    timer = CreateWaitableTimerExW(nullptr, nullptr, HighResolutionTimer, TIMER_ALL_ACCESS);
    highResolution = timer != nullptr;
    // Older systems refuse the flag: their timer keeps the system's clock, as SetTimer does.
    if (!timer) timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    if (!timer) throw Error("cannot make a timer: " + SystemMessage(GetLastError()));
}

WaitTimer::~WaitTimer() { CloseHandle(timer); }

void WaitTimer::Set(std::chrono::nanoseconds wait) {
    // Relative times are negative, in 100 ns units, rounded up so that it is never due early.
    LARGE_INTEGER due;
    due.QuadPart = -((std::max<long long>(wait.count(), 0) + 99) / 100);
    if (!SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE))
        throw Error("cannot set a timer: " + SystemMessage(GetLastError()));
}

bool WaitTimer::WaitForInputOrDue() const {
    return MsgWaitForMultipleObjectsEx(1, &timer, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE) == WAIT_OBJECT_0;
}

}  // namespace platform::win32

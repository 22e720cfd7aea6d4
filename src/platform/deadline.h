#pragma once
// The steady schedule of a timer: ticks at whole periods from its start, never faster than the
// classic desktop's system timer, and never in a burst after a tick that overran. No window system.
#include <algorithm>
#include <chrono>

namespace platform {

class Deadline {
public:
    using Clock = std::chrono::steady_clock;
    // The classic desktop's system timer runs at 64 Hz; no timer ticks faster.
    static constexpr std::chrono::nanoseconds Resolution{15'625'000};

    // A period of 0 never ticks.
    explicit Deadline(std::chrono::milliseconds interval)
        : period(interval.count() > 0 ? std::max<std::chrono::nanoseconds>(interval, Resolution)
                                      : std::chrono::nanoseconds(0)) {}
    bool Ticks() const { return period.count() > 0; }
    void Start(Clock::time_point now) { next = now + period; }
    // After a tick: the next deadline, or now if the tick overran it.
    void Advance(Clock::time_point now) { next = std::max(next + period, now); }
    // How long to wait from now, exactly. A system timer that rounds a wait up to its own clock
    // then keeps the rate: 15.625 ms stays one of its periods, where 16 ms would become two.
    std::chrono::nanoseconds Remaining(Clock::time_point now) const {
        return std::max<std::chrono::nanoseconds>(next - now, std::chrono::nanoseconds(0));
    }

private:
    std::chrono::nanoseconds period;
    Clock::time_point next;
};

}  // namespace platform

// Timers on the steady schedule, re-armed after each tick; the backend only fires them.
#include "platform/forms.h"
#include "platform/internal.h"
#include "platform/native/driver.h"

namespace platform {

Timer::Timer(Form& form, const TimerDesign& design) : Timer(design, &form) { form.timers.push_back(this); }

Timer::Timer(const TimerDesign& design) : Timer(design, nullptr) { Start(); }

Timer::Timer(const TimerDesign& design, Form* form)
    : deadline(std::chrono::milliseconds(design.Enabled ? design.Interval : 0)) {
    if (const native::SaverDriver* driver = internal::SaverDriver()) {
        shot = driver->MakeTimer([this] { Fired(); });
        return;
    }
    internal::StartToolkit();
    shot = native::MakeTimer([this] { Fired(); }, form ? &form->NativeWindow() : nullptr);
}

Timer::~Timer() { Stop(); }

void Timer::Start() {
    if (!deadline.Ticks()) return;
    running = true;
    deadline.Start(Deadline::Clock::now());
    shot->Arm(deadline.Remaining(Deadline::Clock::now()));
}

void Timer::Stop() {
    running = false;
    shot->Stop();
}

void Timer::Fired() {
    internal::Dispatch([this] { if (OnTimer) OnTimer(); });
    if (running && !internal::Program().ended) {
        deadline.Advance(Deadline::Clock::now());
        shot->Arm(deadline.Remaining(Deadline::Clock::now()));
    }
    // A modal loop waits without the program's own hook: what the tick drew shows now.
    internal::UpdateChangedPictures();
}

}  // namespace platform

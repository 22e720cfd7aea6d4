// Timers on the steady schedule, re-armed after each tick; the backend only fires them.
#include "platform/deadline.h"
#include "platform/forms.h"
#include "platform/internal.h"
#include "platform/native/driver.h"
#include "platform/native/window.h"

namespace platform {

struct Timer::Schedule {
    Deadline deadline;
    bool running = false;
    std::unique_ptr<native::OneShot> shot;
};

// A timer on a form is only added to the form's list here and does not run until Start is called;
// the constructor without a form starts at once.
Timer::Timer(Form& form, const TimerDesign& design) : Timer(design, &form) { form.timers.push_back(this); }

Timer::Timer(const TimerDesign& design) : Timer(design, nullptr) { Start(); }

Timer::Timer(const TimerDesign& design, Form* form)
    : schedule(new Schedule{Deadline(std::chrono::milliseconds(design.Enabled ? design.Interval : 0))}) {
    // With a saver driver the shot comes from it, and this constructor returns before starting the
    // toolkit.
    if (const native::SaverDriver* driver = internal::SaverDriver()) {
        schedule->shot = driver->MakeTimer([this] { Fired(); });
        return;
    }
    internal::StartToolkit();
    schedule->shot = native::MakeTimer([this] { Fired(); }, form ? &form->NativeWindow() : nullptr);
}

Timer::~Timer() { Stop(); }

void Timer::Start() {
    Schedule& s = *schedule;
    if (!s.deadline.Ticks()) return;
    s.running = true;
    s.deadline.Start(Deadline::Clock::now());
    s.shot->Arm(s.deadline.Remaining(Deadline::Clock::now()));
}

void Timer::Stop() {
    schedule->running = false;
    schedule->shot->Stop();
}

// The shot fires once, so the next is armed only after OnTimer returns. The running flag is read
// after the handler, which lets a Stop or an end of the program from inside OnTimer hold.
void Timer::Fired() {
    internal::Dispatch([this] { if (OnTimer) OnTimer(); });
    Schedule& s = *schedule;
    if (s.running && !internal::Program().ended) {
        s.deadline.Advance(Deadline::Clock::now());
        s.shot->Arm(s.deadline.Remaining(Deadline::Clock::now()));
    }
    // A modal loop waits without the program's own hook: what the tick drew shows now.
    internal::UpdateChangedPictures();
}

}  // namespace platform

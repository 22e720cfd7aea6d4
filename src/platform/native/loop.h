#pragma once
// The event loop of a program that runs no toolkit, as the saver's drivers do: descriptors watched
// with poll, timers on timerfd, and before each wait what the handlers drew is shown and what a
// driver queued is sent. One per process, on the forms' thread; posix/ defines it.
#include <functional>
#include <memory>

#include "platform/native/window.h"

namespace platform::loop {

// readable runs whenever fd has something to read, until Unwatch; a handler may watch or unwatch.
void Watch(int fd, std::function<void()> readable);
void Unwatch(int fd);

// Runs each time the loop is about to wait, after the platform's own work: a driver sends there what
// the handlers queued. Until the returned value is destroyed.
struct HookRemoval {
    void operator()(std::function<void()>* hook) const;
};
using Hook = std::unique_ptr<std::function<void()>, HookRemoval>;
Hook BeforeEachWait(std::function<void()> hook);

// A one-shot timer on the loop, on the steady clock, to the nanosecond.
std::unique_ptr<native::OneShot> MakeTimer(std::function<void()> fired);

// Runs the events until the program ends.
void Run();

}  // namespace platform::loop

#include "platform/dbus/bus.h"

#include <chrono>
#include <cstdint>

#include "platform/native/loop.h"

namespace platform::dbus {

namespace {

sd_bus* bus = nullptr;
int fd = -1;   // kept: a lost bus has closed it and says no more which it was
bool opened = false;
std::function<void()> whenLost;
native::OneShot* timer = nullptr;

void Lose() {
    loop::Unwatch(fd);
    timer->Stop();
    bus = sd_bus_close_unref(bus);
    if (auto lost = std::move(whenLost)) {
        whenLost = nullptr;
        lost();
    }
}

void Process() {
    if (!bus) return;
    int r = 0;
    while ((r = sd_bus_process(bus, nullptr)) > 0) {}
    if (r < 0) Lose();
}

void BeforeWait() {
    if (!bus) return;
    if (sd_bus_flush(bus) < 0) return Lose();
    // A reply a call read ahead waits in the queue, where no poll sees it: then the timeout is now.
    uint64_t until = UINT64_MAX;
    if (sd_bus_get_timeout(bus, &until) < 0 || until == UINT64_MAX) return timer->Stop();
    const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    timer->Arm(std::chrono::microseconds(until > uint64_t(now.count()) ? until - now.count() : 0));
}

}  // namespace

sd_bus* Session() {
    if (opened) return bus;
    opened = true;
    // No session bus is no error: what is served on it is simply not offered.
    if (sd_bus_open_user(&bus) < 0) return bus = nullptr;
    // A bus that hangs holds the watch up this long at the most.
    sd_bus_set_method_call_timeout(bus, 5'000'000);
    fd = sd_bus_get_fd(bus);
    loop::Watch(fd, Process);
    // Kept for the program's life, as the connection is.
    timer = loop::MakeTimer(Process).release();
    static const loop::Hook hook = loop::BeforeEachWait(BeforeWait);
    return bus;
}

void WhenLost(std::function<void()> lost) { whenLost = std::move(lost); }

std::string NameOwner(sd_bus* bus, const char* name) {
    sd_bus_message* reply = nullptr;
    const int r = sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                     "GetNameOwner", nullptr, &reply, "s", name);
    const Message kept(reply);
    const char* owner = nullptr;
    if (r < 0 || sd_bus_message_read(reply, "s", &owner) < 0 || !owner) return {};
    return owner;
}

}  // namespace platform::dbus

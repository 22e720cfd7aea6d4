#pragma once
// The session bus on the drivers' loop: one connection for the program's life, opened when first
// asked for. It sleeps on the socket, and on a timer only while sd-bus waits for something.
#include <systemd/sd-bus.h>

#include <functional>
#include <memory>
#include <string>

namespace platform::dbus {

// The connection, or null where there is no session bus, or once it was lost.
sd_bus* Session();

// lost runs once, when the bus goes; an empty function takes it back.
void WhenLost(std::function<void()> lost);

// The unique name that owns name, or none: asking the owner, not the name, starts nothing the bus
// could activate and reaches the one whose signals are trusted.
std::string NameOwner(sd_bus* bus, const char* name);

struct Unref {
    void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
    void operator()(sd_bus_slot* s) const { sd_bus_slot_unref(s); }
};
using Message = std::unique_ptr<sd_bus_message, Unref>;
using Slot = std::unique_ptr<sd_bus_slot, Unref>;

}  // namespace platform::dbus

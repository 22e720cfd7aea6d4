// org.freedesktop.ScreenSaver's Inhibit and UnInhibit, for the programs that keep the saver off while
// they play. Any local program may call: an inhibit is its caller's alone, and ends with its
// caller's connection; the table is bounded.
#include <cerrno>
#include <cstring>
#include <iterator>
#include <new>

#include "platform/dbus/bus.h"
#include "platform/dbus/inhibits.h"
#include "platform/native/idle.h"

namespace platform::native::idle {

namespace {

constexpr const char* Name = "org.freedesktop.ScreenSaver";
// Where the desktops serve it, and so where the programs call it.
constexpr const char* Paths[] = {"/org/freedesktop/ScreenSaver", "/ScreenSaver"};
// A connection's unique name going, as only the bus itself can say: the name's new owner is none.
constexpr const char* Closed =
    "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
    "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg2=''";

class Service final : public InhibitService {
public:
    explicit Service(std::function<void(bool)> held) : held(std::move(held)) {}

    ~Service() override {
        dbus::WhenLost(nullptr);
        if (sd_bus* bus = dbus::Session(); bus && owned) sd_bus_release_name(bus, Name);
    }

    // False where the name is someone else's: then nothing is served.
    bool Serve(sd_bus* bus) {
        for (std::size_t i = 0; i < std::size(Paths); ++i) {
            sd_bus_slot* slot = nullptr;
            if (sd_bus_add_object_vtable(bus, &slot, Paths[i], Name, Methods, this) < 0) return false;
            objects[i].reset(slot);
        }
        // Before the name is ours, so that no inhibit can come before its caller's end is seen.
        sd_bus_slot* slot = nullptr;
        if (sd_bus_add_match(bus, &slot, Closed, ConnectionClosed, this) < 0) return false;
        closed.reset(slot);
        // Neither taken from an owner nor waited for in a queue: a desktop that serves it knows best.
        if (sd_bus_request_name(bus, Name, 0) < 0) return false;
        owned = true;
        dbus::WhenLost([this] { Change([&] { inhibits.Clear(); }); });
        return true;
    }

private:
    static int Inhibit(sd_bus_message* m, void* self, sd_bus_error* error) noexcept {
        auto& service = *static_cast<Service*>(self);
        const char* caller = sd_bus_message_get_sender(m);
        if (!caller) return sd_bus_error_set(error, SD_BUS_ERROR_ACCESS_DENIED, "the caller has no name on the bus");
        std::optional<uint32_t> cookie;
        try {
            service.Change([&] { cookie = service.inhibits.Add(caller); });
        } catch (const std::bad_alloc&) {
            return -ENOMEM;
        }
        if (!cookie)
            return sd_bus_error_setf(error, SD_BUS_ERROR_LIMITS_EXCEEDED,
                                     "too many inhibits: a caller holds %zu at the most", dbus::Inhibits::PerCaller);
        return sd_bus_reply_method_return(m, "u", *cookie);
    }

    static int UnInhibit(sd_bus_message* m, void* self, sd_bus_error* error) noexcept {
        auto& service = *static_cast<Service*>(self);
        uint32_t cookie = 0;
        if (const int r = sd_bus_message_read(m, "u", &cookie); r < 0) return r;
        const char* caller = sd_bus_message_get_sender(m);
        bool ended = false;
        if (caller) service.Change([&] { ended = service.inhibits.Remove(cookie, caller); });
        // The same answer for a cookie nobody holds: a caller learns nothing of the others'.
        if (!ended)
            return sd_bus_error_setf(error, SD_BUS_ERROR_ACCESS_DENIED, "the caller holds no inhibit %u", unsigned(cookie));
        return sd_bus_reply_method_return(m, "");
    }

    static int ConnectionClosed(sd_bus_message* m, void* self, sd_bus_error*) noexcept {
        auto& service = *static_cast<Service*>(self);
        // A caller may send anyone a signal of that name: only the bus's own says who has gone.
        const char* sender = sd_bus_message_get_sender(m);
        if (!sender || std::strcmp(sender, "org.freedesktop.DBus") != 0) return 0;
        const char *name = nullptr, *before = nullptr, *after = nullptr;
        if (sd_bus_message_read(m, "sss", &name, &before, &after) < 0 || !after || *after) return 0;
        service.Change([&] { service.inhibits.RemoveCaller(name); });
        return 0;
    }

    // Tells whether the saver is held, where the change turns it.
    template <class F>
    void Change(F change) {
        const bool before = !inhibits.Empty();
        change();
        if (before != !inhibits.Empty()) held(!before);
    }

    static constexpr sd_bus_vtable Methods[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD_WITH_ARGS("Inhibit", SD_BUS_ARGS("s", application_name, "s", reason_for_inhibit),
                                SD_BUS_RESULT("u", cookie), Inhibit, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD_WITH_ARGS("UnInhibit", SD_BUS_ARGS("u", cookie), SD_BUS_NO_RESULT, UnInhibit,
                                SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };

    std::function<void(bool)> held;
    dbus::Inhibits inhibits;
    dbus::Slot objects[std::size(Paths)], closed;
    bool owned = false;
};

}  // namespace

std::unique_ptr<InhibitService> ServeInhibits(std::function<void(bool held)> held) {
    sd_bus* bus = dbus::Session();
    if (!bus) return nullptr;
    auto service = std::make_unique<Service>(std::move(held));
    if (!service->Serve(bus)) return nullptr;
    return service;
}

bool SessionBusNameOwned(const char* name) {
    sd_bus* bus = dbus::Session();
    return bus && !dbus::NameOwner(bus, name).empty();
}

}  // namespace platform::native::idle

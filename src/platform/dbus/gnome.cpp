// GNOME's idle watch: Mutter counts the idle time on GNOME's Wayland and Xorg sessions alike and tells
// a client on the session bus when it passes a mark; gnome-session says whether a program (a video
// player) inhibits idling. The watch sleeps on the bus and on one timer.
#include <charconv>
#include <cstdint>
#include <string>

#include "platform/dbus/bus.h"
#include "platform/dbus/gnome.h"
#include "platform/internal.h"
#include "platform/native/idle.h"
#include "platform/native/loop.h"

namespace platform::dbus {

std::optional<std::chrono::seconds> IdleDelay(std::string_view said) {
    if (said.starts_with("uint32 ")) said.remove_prefix(7);
    if (said.ends_with('\n')) said.remove_suffix(1);
    uint32_t n = 0;
    const auto [end, error] = std::from_chars(said.data(), said.data() + said.size(), n);
    if (error != std::errc() || end != said.data() + said.size() || n == 0) return std::nullopt;
    return std::chrono::seconds(n);
}

}  // namespace platform::dbus

namespace platform::native::idle {

namespace {

constexpr const char* Monitor = "org.gnome.Mutter.IdleMonitor";
constexpr const char* MonitorPath = "/org/gnome/Mutter/IdleMonitor/Core";
constexpr const char* Manager = "org.gnome.SessionManager";
constexpr const char* ManagerPath = "/org/gnome/SessionManager";
constexpr uint32_t InhibitIdle = 8;

// Anyone may send a signal of any name: only its sender tells whose it is.
bool From(sd_bus_message* m, const std::string& owner) {
    const char* sender = sd_bus_message_get_sender(m);
    return sender && !owner.empty() && owner == sender;
}

std::string OwnerChanged(const char* name) {
    return std::string("type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
                       "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='") + name + "'";
}

class GnomeWatch final : public platform::idle::Watch {
public:
    GnomeWatch(sd_bus* bus, std::string monitor)
        : bus(bus), monitor(std::move(monitor)), timer(loop::MakeTimer([this] { Counted(); })) {}

    ~GnomeWatch() override {
        dbus::WhenLost(nullptr);
        Drop();
        sd_bus_flush(bus);
    }

    bool Listen() {
        const std::string fired = std::string("type='signal',sender='") + Monitor + "',path='" + MonitorPath +
                                  "',interface='" + Monitor + "',member='WatchFired'";
        const std::string removed = std::string("type='signal',sender='") + Manager + "',path='" + ManagerPath +
                                    "',interface='" + Manager + "',member='InhibitorRemoved'";
        const std::string changed = std::string("type='signal',sender='") + Manager + "',path='" + ManagerPath +
                                    "',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',"
                                    "arg0='" + Manager + "'";
        const bool listening = Match(0, fired, OnFired) && Match(1, OwnerChanged(Monitor), OnMonitorOwner) &&
                               Match(2, removed, OnInhibitChange) && Match(3, changed, OnInhibitChange) &&
                               Match(4, OwnerChanged(Manager), OnInhibitChange);
        if (listening) dbus::WhenLost(internal::ExitLostDisplay);
        return listening;
    }

    std::string Name() const override { return "GNOME"; }

    std::optional<std::chrono::seconds> DesktopTimeout() override {
        // GSettings is GLib's to read, from whichever backend the session has: its own tool asks it.
        const auto said = CommandOutput("gsettings", {"get", "org.gnome.desktop.session", "idle-delay"});
        return said ? dbus::IdleDelay(*said) : std::nullopt;
    }

    void Arm(std::chrono::milliseconds after, std::function<void()> fired) override {
        Drop();
        this->after = after;
        idle = std::move(fired);
        timer->Arm(after);
    }

    // A saver started under the overview would be one of its thumbnails.
    void BeforeSaver() override {
        const std::string shell = dbus::NameOwner(bus, "org.gnome.Shell");
        if (!shell.empty())
            sd_bus_set_property(bus, shell.c_str(), "/org/gnome/Shell", "org.gnome.Shell", "OverviewActive", nullptr,
                                "b", 0);
    }

private:
    // No input can have come for `after` before now; Mutter knows whether any came since.
    void Counted() {
        sd_bus_message* reply = nullptr;
        uint64_t idleFor = 0;
        int r = sd_bus_call_method(bus, monitor.c_str(), MonitorPath, Monitor, "GetIdletime", nullptr, &reply, "");
        if (r >= 0) r = sd_bus_message_read(reply, "t", &idleFor);
        sd_bus_message_unref(reply);
        if (r >= 0 && idleFor >= uint64_t(after.count())) return Reached();
        // An idle watch fires each time the idle time passes its mark, until it is removed.
        reply = nullptr;
        r = sd_bus_call_method(bus, monitor.c_str(), MonitorPath, Monitor, "AddIdleWatch", nullptr, &reply, "t",
                               uint64_t(after.count()));
        if (r >= 0) r = sd_bus_message_read(reply, "u", &watch);
        sd_bus_message_unref(reply);
        if (r < 0) internal::ExitLostDisplay();
    }

    void Reached() {
        RemoveWatch();
        if (Inhibited()) {
            waiting = true;
            return;
        }
        auto fired = std::move(idle);
        idle = nullptr;
        if (fired) fired();
    }

    // Without gnome-session nothing inhibits.
    bool Inhibited() {
        const std::string manager = dbus::NameOwner(bus, Manager);
        if (manager.empty()) return false;
        sd_bus_message* reply = nullptr;
        int inhibited = 0;
        const int r = sd_bus_call_method(bus, manager.c_str(), ManagerPath, Manager, "IsInhibited", nullptr, &reply, "u",
                                         InhibitIdle);
        const bool answered = r >= 0 && sd_bus_message_read(reply, "b", &inhibited) >= 0;
        sd_bus_message_unref(reply);
        return answered && inhibited;
    }

    static int OnFired(sd_bus_message* m, void* self, sd_bus_error*) noexcept {
        auto& w = *static_cast<GnomeWatch*>(self);
        uint32_t id = 0;
        if (!From(m, w.monitor) || sd_bus_message_read(m, "u", &id) < 0 || id == 0 || id != w.watch) return 0;
        w.Reached();
        return 0;
    }

    // The watches were the old owner's: a new one counts afresh.
    static int OnMonitorOwner(sd_bus_message* m, void* self, sd_bus_error*) noexcept {
        auto& w = *static_cast<GnomeWatch*>(self);
        const char *name = nullptr, *before = nullptr, *now = nullptr;
        if (!From(m, "org.freedesktop.DBus") || sd_bus_message_read(m, "sss", &name, &before, &now) < 0) return 0;
        if (!now || !*now) internal::ExitLostDisplay();
        w.monitor = now;
        w.watch = 0;
        if (w.idle && !w.waiting) w.timer->Arm(w.after);
        return 0;
    }

    // Whatever changed, gnome-session is asked again; once it inhibits no more, the idle time counts
    // from now.
    static int OnInhibitChange(sd_bus_message*, void* self, sd_bus_error*) noexcept {
        auto& w = *static_cast<GnomeWatch*>(self);
        if (!w.waiting || w.Inhibited()) return 0;
        w.waiting = false;
        w.timer->Arm(w.after);
        return 0;
    }

    bool Match(int i, const std::string& rule, sd_bus_message_handler_t handler) {
        sd_bus_slot* slot = nullptr;
        if (sd_bus_add_match(bus, &slot, rule.c_str(), handler, this) < 0) return false;
        matches[i].reset(slot);
        return true;
    }

    void RemoveWatch() {
        if (watch)
            sd_bus_call_method_async(bus, nullptr, monitor.c_str(), MonitorPath, Monitor, "RemoveWatch", nullptr,
                                     nullptr, "u", watch);
        watch = 0;
    }

    void Drop() {
        timer->Stop();
        RemoveWatch();
        waiting = false;
    }

    sd_bus* bus;
    std::string monitor;   // the idle monitor's unique name
    std::unique_ptr<OneShot> timer;
    dbus::Slot matches[5];
    std::chrono::milliseconds after{0};
    std::function<void()> idle;
    uint32_t watch = 0;   // Mutter's, while one is added; never 0
    bool waiting = false;   // for gnome-session to inhibit no more
};

}  // namespace

std::unique_ptr<platform::idle::Watch> OpenGnomeWatch() {
    sd_bus* bus = dbus::Session();
    if (!bus) return nullptr;
    std::string monitor = dbus::NameOwner(bus, Monitor);
    if (monitor.empty()) return nullptr;
    auto watch = std::make_unique<GnomeWatch>(bus, std::move(monitor));
    if (!watch->Listen()) return nullptr;
    return watch;
}

}  // namespace platform::native::idle

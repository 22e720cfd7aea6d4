// The compositor's idle notifications as the idle watch, on a connection of its own: ext-idle-notify
// where offered (sway 1.10, KWin 6), else KDE's older protocol (sway 1.7, KWin 5). With either, the
// compositor counts from the notification's making and holds it off while a client shows an idle
// inhibitor, as video players do; the watch only sleeps on the connection.
#include <wayland-client.h>

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "ext-idle-notify-v1-client-protocol.h"
#include "kde-idle-client-protocol.h"
#include "platform/internal.h"
#include "platform/native/idle.h"
#include "platform/wayland/connection.h"

namespace platform::native::idle {

namespace {

// What the registry offered that matters here. Null means not offered; CompositorWatch takes a
// copy and then owns the bound objects.
struct Globals {
    ext_idle_notifier_v1* notifier = nullptr;
    org_kde_kwin_idle* kde = nullptr;
    wl_seat* seat = nullptr;
    bool weston = false;
};

// Binds at version 1, whatever is offered. Weston is known by its shell's name alone, which is
// noted but not bound.
void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto* g = static_cast<Globals*>(data);
    const std::string_view i = interface;
    if (i == ext_idle_notifier_v1_interface.name)
        g->notifier = static_cast<ext_idle_notifier_v1*>(wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, 1));
    else if (i == org_kde_kwin_idle_interface.name)
        g->kde = static_cast<org_kde_kwin_idle*>(wl_registry_bind(registry, name, &org_kde_kwin_idle_interface, 1));
    else if (i == wl_seat_interface.name && !g->seat)
        g->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (i == "weston_desktop_shell")
        g->weston = true;
}
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener registryListener{OnGlobal, OnGlobalRemove};

class CompositorWatch final : public platform::idle::Watch {
public:
    // Takes over the display, the registry and the globals, and destroys them in the end. The
    // caller must have found a seat and at least one of the two notifiers.
    CompositorWatch(wl_display* display, wl_registry* registry, const Globals& globals)
        : display(display), registry(registry), g(globals), onLoop(std::make_unique<wayland::OnLoop>(display)) {}

    ~CompositorWatch() override {
        // Taken off the loop first, since that still asks the display for its descriptor. The
        // notification goes before its notifier, and the connection is closed last, after
        // everything made on it.
        onLoop.reset();
        Drop();
        if (g.notifier) ext_idle_notifier_v1_destroy(g.notifier);
        if (g.kde) org_kde_kwin_idle_destroy(g.kde);
        wl_seat_destroy(g.seat);
        wl_registry_destroy(registry);
        wl_display_disconnect(display);
    }

    std::string Name() const override { return "the compositor"; }

    // Neither protocol tells the user's own idle time.
    std::optional<std::chrono::seconds> DesktopTimeout() override { return std::nullopt; }

    void Arm(std::chrono::milliseconds after, std::function<void()> fired) override {
        // A new arm replaces the one before, whose callback is then never called.
        Drop();
        idle = std::move(fired);
        // The protocols take 32-bit milliseconds: 0 or less becomes 1, five minutes is 300000, and
        // anything past about 49.7 days is cut to the largest value.
        const auto timeout = uint32_t(std::clamp<long long>(after.count(), 1, UINT32_MAX));
        if (g.notifier) {
            notification = ext_idle_notifier_v1_get_idle_notification(g.notifier, timeout, g.seat);
            ext_idle_notification_v1_add_listener(notification, &notificationListener, this);
        } else {
            kdeTimeout = org_kde_kwin_idle_get_idle_timeout(g.kde, g.seat, timeout);
            org_kde_kwin_idle_timeout_add_listener(kdeTimeout, &kdeListener, this);
        }
    }

private:
    // At most one of the two is set, and both are null afterwards, so calling this again, or with
    // nothing armed, does nothing.
    void Drop() {
        if (notification) ext_idle_notification_v1_destroy(notification);
        if (kdeTimeout) org_kde_kwin_idle_timeout_release(kdeTimeout);
        notification = nullptr, kdeTimeout = nullptr;
    }

    // Once an arm: the idle callback may arm again, which makes a new notification.
    void Fire() {
        // Moved to a local first, because the callback may call Arm, which writes to idle; the
        // function being run must not be replaced under itself.
        auto fired = std::move(idle);
        idle = nullptr;
        Drop();
        // Comes last, after the old notification is gone, so that one made by the callback is not
        // dropped here.
        if (fired) fired();
    }

    static void OnIdled(void* data, ext_idle_notification_v1*) { static_cast<CompositorWatch*>(data)->Fire(); }
    // The user's return needs no answer: each arm reports one idle spell and is finished.
    static void OnResumed(void*, ext_idle_notification_v1*) {}
    static constexpr ext_idle_notification_v1_listener notificationListener{OnIdled, OnResumed};
    static void OnKdeIdle(void* data, org_kde_kwin_idle_timeout*) { static_cast<CompositorWatch*>(data)->Fire(); }
    static void OnKdeResumed(void*, org_kde_kwin_idle_timeout*) {}
    static constexpr org_kde_kwin_idle_timeout_listener kdeListener{OnKdeIdle, OnKdeResumed};

    wl_display* display;
    wl_registry* registry;
    Globals g;
    ext_idle_notification_v1* notification = nullptr;
    org_kde_kwin_idle_timeout* kdeTimeout = nullptr;
    std::function<void()> idle;
    std::unique_ptr<wayland::OnLoop> onLoop;
};

}  // namespace

// Gives a watch, or null when there is no connection, no seat or neither protocol. The weston flag
// is written only once connected, and also when null follows for want of a protocol.
std::unique_ptr<platform::idle::Watch> OpenCompositorWatch(bool& weston) {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        internal::EndNoDisplay();
        return nullptr;
    }
    wl_registry* registry = wl_display_get_registry(display);
    Globals g;
    wl_registry_add_listener(registry, &registryListener, &g);
    // One round trip is enough: the globals are announced before its answer, so OnGlobal has seen
    // them all by the time it returns.
    if (wl_display_roundtrip(display) < 0) internal::ExitLostDisplay();
    weston = g.weston;
    if (g.seat && (g.notifier || g.kde)) return std::make_unique<CompositorWatch>(display, registry, g);
    // No watch took these over, so they are released here, again with the connection last.
    if (g.notifier) ext_idle_notifier_v1_destroy(g.notifier);
    if (g.kde) org_kde_kwin_idle_destroy(g.kde);
    if (g.seat) wl_seat_destroy(g.seat);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return nullptr;
}

}  // namespace platform::native::idle

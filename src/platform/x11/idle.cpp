// The X server's screen-saver timer as the idle watch: the server counts the idle time and holds it
// off while a client suspends it (as video players do); its MIT-SCREEN-SAVER event says when it
// runs out. The watch only sleeps on the connection.
#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <span>
#include <string_view>
#include <vector>

#include "platform/freed.h"
#include "platform/internal.h"
#include "platform/native/idle.h"
#include "platform/x11/connection.h"

namespace platform::native::idle {

namespace {

class X11Watch final : public ServerWatch, x11::Listener {
public:
    X11Watch(xcb_connection_t* c, uint8_t firstEvent, const xcb_get_screen_saver_reply_t& kept)
        : c(c), firstEvent(firstEvent), kept(kept) {
        xcb_screensaver_select_input(c, x11::Screen()->root, XCB_SCREENSAVER_EVENT_NOTIFY_MASK);
    }

    // The user's settings come back as they were, for whatever runs after.
    ~X11Watch() override {
        if (changed) xcb_set_screen_saver(c, kept.timeout, kept.interval, kept.prefer_blanking, kept.allow_exposures);
        xcb_flush(c);
    }

    std::string Name() const override { return "the X server"; }

    std::optional<std::chrono::seconds> DesktopTimeout() override {
        // Set with xset s N; 0 when the user turned the server's saver off.
        if (kept.timeout > 0) return std::chrono::seconds(kept.timeout);
        return std::nullopt;
    }

    void Arm(std::chrono::milliseconds after, std::function<void()> fired) override {
        idle = std::move(fired);
        const auto seconds = std::chrono::ceil<std::chrono::seconds>(after).count();
        const auto timeout = int16_t(std::clamp<long long>(seconds, 1, 32767));
        if (!changed || timeout != set) {
            // The saver is ours to show: the server itself blanks nothing, which would hide it.
            xcb_set_screen_saver(c, timeout, kept.interval, XCB_BLANKING_NOT_PREFERRED, XCB_EXPOSURES_NOT_ALLOWED);
            changed = true, set = timeout;
        }
        // Counted from now, where the last input was earlier.
        xcb_force_screen_saver(c, XCB_SCREEN_SAVER_RESET);
    }

    void Hold(bool held) override {
        if (held == holding) return;
        holding = held;
        xcb_screensaver_suspend(c, held);
    }

    void Handle(const xcb_generic_event_t& event) override {
        if ((event.response_type & 0x7F) != firstEvent + XCB_SCREENSAVER_NOTIFY) return;
        const auto& notify = reinterpret_cast<const xcb_screensaver_notify_event_t&>(event);
        // Also when forced on, as by xset s activate: the user asks for the saver now.
        if (notify.state != XCB_SCREENSAVER_STATE_ON || !idle) return;
        auto fired = std::move(idle);
        idle = nullptr;
        fired();
    }

private:
    xcb_connection_t* c;
    uint8_t firstEvent;
    xcb_get_screen_saver_reply_t kept;
    bool changed = false, holding = false;
    int16_t set = 0;
    std::function<void()> idle;
};

}  // namespace

std::unique_ptr<ServerWatch> OpenServerWatch() {
    xcb_connection_t* c = x11::Connect();
    if (!c) internal::EndNoDisplay();
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_screensaver_id);
    if (!extension || !extension->present) return nullptr;
    const auto settings = Take(xcb_get_screen_saver_reply(c, xcb_get_screen_saver(c), nullptr));
    if (!settings) return nullptr;
    return std::make_unique<X11Watch>(c, extension->first_event, *settings);
}

bool XScreenSaverRuns() {
    xcb_connection_t* c = x11::Connect();
    if (!c) return false;
    // Its daemon's window says its version, as xscreensaver's own commands find it; the window goes
    // with the daemon, where a mark on the root would outlive it.
    constexpr std::string_view name = "_SCREENSAVER_VERSION";
    const auto atom = Take(xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(name.size()), name.data()), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE) return false;
    const auto tree = Take(xcb_query_tree_reply(c, xcb_query_tree(c, x11::Screen()->root), nullptr));
    if (!tree) return false;
    const std::span<const xcb_window_t> children(xcb_query_tree_children(tree.get()),
                                                 std::size_t(xcb_query_tree_children_length(tree.get())));
    // Asked of every window at once, then answered: one round trip however many there are.
    std::vector<xcb_get_property_cookie_t> asked;
    asked.reserve(children.size());
    for (const xcb_window_t w : children)
        asked.push_back(xcb_get_property(c, 0, w, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 0));
    bool found = false;
    for (const xcb_get_property_cookie_t cookie : asked) {
        const auto property = Take(xcb_get_property_reply(c, cookie, nullptr));
        found |= property && property->type != XCB_ATOM_NONE;
    }
    return found;
}

}  // namespace platform::native::idle

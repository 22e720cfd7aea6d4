/*
 * Talks to the X server over xcb for the things the windows need beyond Qt. CheckDisplay runs
 * before Qt connects and probes with a short-lived connection of its own, while LearnFrame and
 * CloseBoxOnly borrow Qt's through Connection and return early when there is none. The helpers at
 * the top wrap the round trips: Atom turns names into ids, Cardinals reads a property, and
 * ManagerSupports combines both to ask what a running window manager offers. LearnFrame relies on
 * that answer before it sends a request and polls for the result.
 */
#include "platform/qt/x11desktop.h"

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "platform/freed.h"
#include "platform/internal.h"
#include "platform/native/display.h"
#include "platform/program.h"

namespace platform::x11 {

namespace {

// The 0 asks the server to create the atom if nobody has yet, so XCB_ATOM_NONE comes back only
// when the request itself fails. Each call waits for a reply.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    const auto reply = Take(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_window_t Root(xcb_connection_t* c) { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }

// The 32-bit values of a window property of the type given; empty when it has none.
std::vector<uint32_t> Cardinals(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
    // The length counts 32-bit units, so at most 1024 values are read and a longer list is cut
    // there.
    const auto reply =
        Take(xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 1024), nullptr));
    // A property that is not set comes back as a reply with format 0 and no type, so a non-null
    // reply alone proves nothing.
    if (!reply || reply->format != 32 || reply->type != type) return {};
    const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    return {values, values + xcb_get_property_value_length(reply.get()) / 4};
}

// A manager that has gone leaves its list of what it supports behind; a running one names a window
// of its own that names itself.
bool ManagerSupports(xcb_connection_t* c, xcb_atom_t atom) {
    const xcb_atom_t check = Atom(c, "_NET_SUPPORTING_WM_CHECK");
    const std::vector<uint32_t> manager = Cardinals(c, Root(c), check, XCB_ATOM_WINDOW);
    // A leftover id fails here: if its window is gone the read gives an empty list, which differs
    // from the one id in manager.
    if (manager.size() != 1 || Cardinals(c, manager[0], check, XCB_ATOM_WINDOW) != manager) return false;
    for (uint32_t supported : Cardinals(c, Root(c), Atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM))
        if (supported == atom) return true;
    return false;
}

}  // namespace

// Qt owns this connection, so callers must not disconnect it.
xcb_connection_t* Connection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

void CheckDisplay() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    // An unset variable reads as empty and is checked like xcb; another platform named first skips
    // the check.
    if (!platform.isEmpty() && !platform.startsWith("xcb")) return;
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) {
        std::fprintf(stderr, "%s: cannot open display: DISPLAY is not set\n", internal::Program().name.c_str());
        // End can return when a test handler is installed, so the return keeps the probe below
        // from running.
        return End(1);
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const bool opened = !xcb_connection_has_error(c);
    // xcb_connect gives an object even on failure, and that one must be released too.
    xcb_disconnect(c);
    if (opened) return;
    std::fprintf(stderr, "%s: cannot open display %s\n", internal::Program().name.c_str(), name);
    End(1);
}

void AnswerSelection() {
    const int fd = display::SelectionDescriptor();
    if (fd < 0) return;
    // The application object is the parent and deletes the notifier, so it has to exist before
    // this call.
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] { display::AnswerSelectionRequests(); });
}

FrameWidths LearnFrame(std::uintptr_t id) {
    xcb_connection_t* c = Connection();
    if (!c) return {};
    const auto window = xcb_window_t(id);
    const xcb_atom_t request = Atom(c, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = Atom(c, "_NET_FRAME_EXTENTS");
    // Without this check, a desktop with no such manager would cost the full half second of
    // polling.
    if (!ManagerSupports(c, request)) return {};
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = request;
    // The event goes to the root window with the substructure masks because that is where a window
    // manager listens; the window meant is named inside the message.
    xcb_send_event(c, 0, Root(c), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
    // A manager answers at once; one that does not leaves the window placed without its frame.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    for (;;) {
        // The property is read before the clock is checked, so widths already present return
        // without a sleep. Values 1, 2, 24, 3 become left 1, right 2, top 24, bottom 3.
        const std::vector<uint32_t> e = Cardinals(c, window, extents, XCB_ATOM_CARDINAL);
        // The property lists left, right, top, bottom.
        if (e.size() == 4) return {.left = int(e[0]), .top = int(e[2]), .right = int(e[1]), .bottom = int(e[3])};
        if (std::chrono::steady_clock::now() >= deadline) return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void CloseBoxOnly(std::uintptr_t id) {
    xcb_connection_t* c = Connection();
    if (!c) return;
    const xcb_atom_t hints = Atom(c, "_MOTIF_WM_HINTS");
    // flags (functions, decorations), functions (move, close), decorations (border, title, menu).
    const uint32_t motif[5] = {1 | 2, 4 | 32, 2 | 8 | 16, 0, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(id), hints, hints, 32, 5, motif);
    // No reply is awaited here, so without the flush the request could stay in the client's
    // buffer.
    xcb_flush(c);
}

}  // namespace platform::x11

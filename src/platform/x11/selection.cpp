#include "platform/native/display.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include "platform/freed.h"

namespace platform::display {

namespace {

// The single copy's connection, held open until the process ends: the server frees the selection
// with it, however the process ends.
xcb_connection_t* holder = nullptr;

}  // namespace

Selection HoldSelection(const std::string& name) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return Selection::NoDisplay;
    }
    const auto interned =
        Take(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.c_str()), nullptr));
    const xcb_atom_t atom = interned ? interned->atom : xcb_atom_t(XCB_ATOM_NONE);
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, xcb_setup_roots_iterator(xcb_get_setup(c)).data->root, -1, -1,
                      1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    // With the server grabbed no other client is served between the question and the taking, so of
    // starts at one instant only one finds the selection free.
    xcb_grab_server(c);
    const auto before = Take(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom), nullptr));
    const bool free = before && before->owner == XCB_NONE;
    if (free) xcb_set_selection_owner(c, window, atom, XCB_CURRENT_TIME);
    xcb_ungrab_server(c);
    const auto after = Take(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom), nullptr));
    if (!before || !after) {
        xcb_disconnect(c);
        return Selection::NoDisplay;
    }
    if (!free || after->owner != window) {
        xcb_disconnect(c);
        return Selection::Taken;
    }
    holder = c;
    return Selection::Held;
}

int SelectionDescriptor() { return holder ? xcb_get_file_descriptor(holder) : -1; }

void AnswerSelectionRequests() {
    // Read as it comes, so that nothing piles up for the connection.
    while (xcb_generic_event_t* event = xcb_poll_for_event(holder)) {
        if ((event->response_type & 0x7F) == XCB_SELECTION_REQUEST) {
            const auto* request = reinterpret_cast<const xcb_selection_request_event_t*>(event);
            xcb_selection_notify_event_t refusal{};
            refusal.response_type = XCB_SELECTION_NOTIFY;
            refusal.time = request->time;
            refusal.requestor = request->requestor;
            refusal.selection = request->selection;
            refusal.target = request->target;
            refusal.property = XCB_NONE;
            xcb_send_event(holder, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
                           reinterpret_cast<const char*>(&refusal));
            xcb_flush(holder);
        }
        std::free(event);
    }
}
}  // namespace platform::display

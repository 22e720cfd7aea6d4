/*
 * Ties a Wayland connection to the event loop: Read takes in events when the socket has them, and
 * the hook dispatches leftovers before it flushes, so that requests made by their handlers go out
 * too.
 */
#include "platform/wayland/connection.h"

#include <cerrno>

#include "platform/internal.h"

namespace platform::wayland {

OnLoop::OnLoop(wl_display* display) : display(display) {
    loop::Watch(wl_display_get_fd(display), [this] { Read(); });
    flush = loop::BeforeEachWait([this] {
        if (wl_display_dispatch_pending(this->display) < 0) internal::ExitLostDisplay();
        if (wl_display_flush(this->display) < 0 && errno != EAGAIN) internal::ExitLostDisplay();
    });
}

OnLoop::~OnLoop() { loop::Unwatch(wl_display_get_fd(display)); }

void OnLoop::Read() {
    // Reading may begin only once the queue is empty, so queued events are dispatched first.
    while (wl_display_prepare_read(display) != 0)
        if (wl_display_dispatch_pending(display) < 0) internal::ExitLostDisplay();
    if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0) internal::ExitLostDisplay();
}

}  // namespace platform::wayland

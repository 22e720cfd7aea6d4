// The compositor's socket: where it is, and whether it answers.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "platform/native/display.h"
#include "platform/wayland/saverwindow.h"

namespace platform::wayland {

std::optional<std::string> SocketPath(const char* name, const char* runtime) {
    if (!name || !*name) return std::nullopt;
    if (name[0] == '/') return std::string(name);
    if (!runtime || !*runtime) return std::nullopt;
    return std::string(runtime) + "/" + name;
}

std::optional<std::string> SocketPath() {
    return SocketPath(std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_RUNTIME_DIR"));
}

namespace {

// A start waits this long at most for the compositor: one that is stopped, or a socket whose
// queue is full (anyone's, when it is world-writable), must not hang it.
constexpr std::chrono::seconds AnswerWithin{3};

// A connected socket to path, or -1. A full queue is waited on until the deadline.
int ConnectBy(const std::string& path, std::chrono::steady_clock::time_point deadline) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    for (;;) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return -1;
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
        const int error = errno;
        close(fd);
        if (error != EAGAIN || std::chrono::steady_clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void Synced(void* data, wl_callback*, uint32_t) { *static_cast<bool*>(data) = true; }
const wl_callback_listener syncListener{Synced};

// Whether the compositor on fd answers a sync by the deadline. Takes fd.
bool Answers(int fd, std::chrono::steady_clock::time_point deadline) {
    wl_display* display = wl_display_connect_to_fd(fd);
    if (!display) {
        close(fd);
        return false;
    }
    bool done = false;
    wl_callback* sync = wl_display_sync(display);
    wl_callback_add_listener(sync, &syncListener, &done);
    while (wl_display_dispatch_pending(display) >= 0 && !done) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        if (wl_display_prepare_read(display) != 0) continue;
        pollfd ready{fd, POLLIN, 0};
        if ((wl_display_flush(display) < 0 && errno != EAGAIN) || poll(&ready, 1, int(left.count())) <= 0) {
            wl_display_cancel_read(display);
            break;
        }
        if (wl_display_read_events(display) < 0) break;
    }
    wl_callback_destroy(sync);
    wl_display_disconnect(display);
    return done;
}

}  // namespace

bool Reachable() {
    if (const char* socket = std::getenv("WAYLAND_SOCKET"); socket && *socket) return true;
    const std::optional<std::string> path = SocketPath();
    if (!path || path->size() >= sizeof(sockaddr_un::sun_path)) return false;
    const auto deadline = std::chrono::steady_clock::now() + AnswerWithin;
    const int fd = ConnectBy(*path, deadline);
    return fd >= 0 && Answers(fd, deadline);
}

}  // namespace platform::wayland

// Asked once: a compositor that does not answer costs its wait once.
bool platform::display::CompositorAnswers() {
    static const bool answers = wayland::Reachable();
    return answers;
}

std::optional<std::string> platform::display::CompositorSocket() {
    // A copy through XWayland (QT_QPA_PLATFORM=xcb) is on the same desktop as a native one: the
    // compositor that answers names the session either way.
    return CompositorAnswers() ? wayland::SocketPath() : std::nullopt;
}

// The compositor's socket: whether it answers, and what names it for the single-copy lock.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/wayland/saverwindow.h"

namespace platform::wayland {

namespace {

// The socket WAYLAND_DISPLAY names: a path of its own, or a name under XDG_RUNTIME_DIR.
std::optional<std::string> SocketPath() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (!name || !*name) return std::nullopt;
    if (name[0] == '/') return std::string(name);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return std::nullopt;
    return std::string(runtime) + "/" + name;
}

}  // namespace

bool Reachable() {
    if (const char* socket = std::getenv("WAYLAND_SOCKET"); socket && *socket) return true;
    const std::optional<std::string> path = SocketPath();
    if (!path || path->size() >= sizeof(sockaddr_un::sun_path)) return false;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path->c_str(), path->size() + 1);
    const bool reached = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return reached;
}

std::string SocketIdentity() {
    const std::optional<std::string> path = SocketPath();
    struct stat s {};
    if (!path || stat(path->c_str(), &s) != 0) return {};
    return "wayland:" + std::to_string(s.st_dev) + ":" + std::to_string(s.st_ino);
}

}  // namespace platform::wayland

// Where a start looks for its compositor and keeps its single-copy lock, from WAYLAND_DISPLAY and
// XDG_RUNTIME_DIR as the environment gives them: the socket is the name itself where it is a path,
// else the name under the runtime folder, and none where either is missing; a lock is taken only for
// a socket, so a path that leads to anything else takes none.
//
// Input: WAYLAND_DISPLAY, a NUL, XDG_RUNTIME_DIR; a missing part is unset, an empty one set empty.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "platform/posix/instance.h"
#include "platform/wayland/saverwindow.h"

namespace {

using fuzz::Check;

// Part `part` of the input, split at NULs; null where the input has no such part.
std::optional<std::string> Part(std::string_view input, std::size_t part) {
    std::size_t begin = 0;
    for (std::size_t i = 0; i < part; ++i) {
        begin = input.find('\0', begin);
        if (begin == std::string_view::npos) return std::nullopt;
        ++begin;
    }
    return std::string(input.substr(begin, input.find('\0', begin) - begin));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto display = Part(input, 0), folder = Part(input, 1);
    const char* name = display ? display->c_str() : nullptr;
    const char* runtime = folder ? folder->c_str() : nullptr;
    const auto socket = platform::wayland::SocketPath(name, runtime);
    if (!name || !*name) {
        Check(!socket, "a socket without a name");
    } else if (name[0] == '/') {
        Check(socket && *socket == name, "a path is not its own socket");
    } else if (!runtime || !*runtime) {
        Check(!socket, "a socket without a runtime folder");
    } else {
        Check(socket && *socket == std::string(runtime) + "/" + name, "the name is not under the runtime folder");
    }
    if (socket) {
        Check(socket->find('\0') == std::string::npos, "the socket's path holds a NUL");
        int held = -2;
        const auto lock = platform::instance::LockInRuntimeFolder(*socket, runtime, "fuzz", held);
        struct stat s {};
        Check(lock == platform::instance::Lock::None || (stat(socket->c_str(), &s) == 0 && S_ISSOCK(s.st_mode)),
              "a lock where no socket is");
        Check((held >= 0) == (lock == platform::instance::Lock::Held), "a lock held is not the lock said");
        if (held >= 0) close(held);
    }
    return 0;
}

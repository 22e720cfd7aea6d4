#include "platform/posix/instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/native/display.h"
#include "platform/program.h"
#include "platform/posix/ownpath.h"

namespace platform::instance {

namespace {

int held = -1;

// A folder of this user's that no other can enter, open; -1 otherwise. A folder others may write in
// would let them make the lock file first and hold it.
int PrivateFolder(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat s {};
    if (fd >= 0 && fstat(fd, &s) == 0 && s.st_uid == geteuid() && (s.st_mode & 077) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
}

}  // namespace

Lock LockInRuntimeFolder(const std::string& socket, const char* runtime, const std::string& key, int& lock) {
    lock = -1;
    struct stat s {};
    if (stat(socket.c_str(), &s) != 0 || !S_ISSOCK(s.st_mode)) return Lock::None;
    int folder = PrivateFolder(ownpath::FolderOf(socket));
    if (folder < 0 && runtime && *runtime) folder = PrivateFolder(runtime);
    if (folder < 0) return Lock::None;
    // Named by the socket's file, which every spelling of its path shares.
    const std::string name =
        "snowsaver-" + key + "-" + std::to_string(s.st_dev) + "-" + std::to_string(s.st_ino) + ".lock";
    const int fd = openat(folder, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    close(folder);
    if (fd < 0) return Lock::None;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        lock = fd;
        return Lock::Held;
    }
    const int error = errno;
    close(fd);
    return error == EWOULDBLOCK ? Lock::Taken : Lock::None;
}

bool AnotherCopy() {
    static const bool another = [] {
        struct stat exe {};
        stat("/proc/self/exe", &exe);
        const std::string key =
            std::to_string(exe.st_dev) + "-" + std::to_string(exe.st_ino) + "-" + std::to_string(geteuid());
        if (const auto socket = display::CompositorSocket())
            return LockInRuntimeFolder(*socket, std::getenv("XDG_RUNTIME_DIR"), key, held) == Lock::Taken;
        return display::HoldSelection("_SNOWSAVER_" + key) == display::Selection::Taken;
    }();
    return another;
}


}  // namespace platform::instance

// One copy per executable file, user and display.
bool platform::App::PrevInstance() { return instance::AnotherCopy(); }

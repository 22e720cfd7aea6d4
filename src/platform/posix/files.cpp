#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/error.h"
#include "platform/internal.h"
#include "platform/posix/ownpath.h"

namespace platform {

namespace {

// A reason in the words of a sentence: "permission denied", not "Permission denied".
std::string InSentence(std::string reason) {
    if (reason.size() > 1 && std::isupper((unsigned char)reason[0]) && std::islower((unsigned char)reason[1]))
        reason[0] = char(std::tolower((unsigned char)reason[0]));
    return reason;
}

[[noreturn]] void Fail(const char* what, const std::string& path, const std::string& reason) {
    internal::FailFile(what, path, InSentence(reason));
}

// Closes a descriptor when the scope ends, whichever way it ends.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
};

std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The folder of the file, for the rest to be done from: checked on the way for an own path.
int OpenFolderOf(const char* what, const std::string& path, bool own, bool make) {
    std::string reason;
    const int fd = own ? ownpath::OpenFolder(ownpath::FolderOf(path), make, reason)
                       : open(ownpath::FolderOf(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) Fail(what, path, own ? reason : std::strerror(errno));
    return fd;
}

// 0 once every byte is written, else the error.
int WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n == 0) return EIO;
        if (n < 0 && errno != EINTR) return errno;
        if (n > 0) bytes.remove_prefix(std::size_t(n));
    }
    return 0;
}

// Gives the unnamed file, which self names in /proc, the name in the folder: 0, or the error. No
// allocation, so that a vfork child may call it.
int Link(int fd, const char* self, int folder, const char* name) {
    if (linkat(AT_FDCWD, self, folder, name, AT_SYMLINK_FOLLOW) == 0) return 0;
    const int error = errno;
    // Without /proc the descriptor itself names the file, where the privilege allows it.
    return error != EEXIST && linkat(fd, "", folder, name, AT_EMPTY_PATH) == 0 ? 0 : error;
}

// Names the unnamed file beside the path and renames it onto the path, in a helper process: a kill
// of the program between the two steps would leave the name behind, and the helper outlives that
// kill. It leaves the program's process group first, so a kill of the group misses it too.
int PlaceUnnamed(int fd, const std::string& self, int folder, const std::string& path) {
    const std::string target = NameOf(path);
    for (;;) {
        const std::string name = NameOf(internal::FreshName(path));
        const pid_t helper = vfork();
        if (helper < 0) return errno;
        if (helper == 0) {
            setpgid(0, 0);
            int error = Link(fd, self.c_str(), folder, name.c_str());
            if (!error && renameat(folder, name.c_str(), folder, target.c_str()) != 0)
                error = errno, unlinkat(folder, name.c_str(), 0);
            _exit(error);
        }
        int status = 0;
        while (waitpid(helper, &status, 0) < 0)
            if (errno != EINTR) return errno;
        const int error = WIFEXITED(status) ? WEXITSTATUS(status) : EINTR;
        if (error != EEXIST) return error;
    }
}

// A new file under a fresh name beside the path, for file systems without unnamed files.
int CreateNamed(int folder, const std::string& path, std::string& name) {
    for (;;) {
        name = NameOf(internal::FreshName(path));
        const int fd = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            if (fd < 0) name.clear();
            return fd;
        }
    }
}

// The file named in the folder, if it is a regular one; its size.
int OpenRegular(int folder, const char* name, int flags, const std::string& path, long long& size) {
    // Non-blocking, so that a FIFO without a writer cannot hold the program at the open.
    const int fd = openat(folder, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | flags);
    if (fd < 0) Fail("open", path, std::strerror(errno));
    struct stat st;
    if (fstat(fd, &st) != 0) {
        const int error = errno;
        close(fd);
        Fail("open", path, std::strerror(error));
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        Fail("open", path, S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file");
    }
    size = st.st_size;
    return fd;
}

// The new bytes go to a file of their own in the same folder, unnamed until they are all on the disk,
// and a rename puts it at the path: whatever was there before, a link included, is replaced and
// never written through, and a failure or a kill leaves the old file and, where the file system
// has unnamed files, nothing beside it. All of it is done from the folder's descriptor, so the
// folder cannot be swapped for another on the way.
void SaveIn(int folder, const std::string& path, std::string_view bytes) {
    const std::string name = NameOf(path);
    struct stat old;
    const bool exists = fstatat(folder, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && S_ISDIR(old.st_mode)) Fail("write", path, std::strerror(EISDIR));
    // A read-only file is not replaced, even where its folder would allow it.
    if (exists && S_ISREG(old.st_mode) && faccessat(folder, name.c_str(), W_OK, 0) != 0)
        Fail("write", path, std::strerror(errno));

    Descriptor file{openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666)};
    // File systems without unnamed files refuse them in one of these ways; those get a named one.
    const int refused = file.fd < 0 ? errno : 0;
    if (refused && refused != EOPNOTSUPP && refused != EISDIR && refused != EINVAL)
        Fail("write", path, std::strerror(refused));
    const bool unnamed = !refused;
    std::string temporary;
    if (!unnamed && (file.fd = CreateNamed(folder, path, temporary)) < 0) Fail("write", path, std::strerror(errno));

    int error = WriteAll(file.fd, bytes);
    // The replaced file's permissions carry over, as they did with the toolkit's safe-save.
    if (!error && exists && S_ISREG(old.st_mode)) fchmod(file.fd, old.st_mode & 0777);
    if (!error && fsync(file.fd) != 0) error = errno;
    // Named only now: at the path itself in one step while nothing is there, else by way of a name
    // of its own.
    const std::string self = "/proc/self/fd/" + std::to_string(file.fd);
    const bool placed = !error && unnamed && !exists && Link(file.fd, self.c_str(), folder, name.c_str()) == 0;
    if (!error && unnamed && !placed) error = PlaceUnnamed(file.fd, self, folder, path);
    if (!error && !unnamed && renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) error = errno;
    if (error) {
        if (!temporary.empty()) unlinkat(folder, temporary.c_str(), 0);
        Fail("write", path, std::strerror(error));
    }
}

}  // namespace

InputFile::InputFile(const std::string& path) : path(path) { fd = OpenRegular(AT_FDCWD, path.c_str(), 0, path, size); }

InputFile::InputFile(const std::string& path, OwnPath) : path(path) {
    const Descriptor folder{OpenFolderOf("open", path, true, false)};
    fd = OpenRegular(folder.fd, NameOf(path).c_str(), O_NOFOLLOW, path, size);
}

InputFile::~InputFile() { close(fd); }

bool InputFile::Refill() {
    buffer.resize(64 * 1024);
    next = filled = 0;
    for (;;) {
        const ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n >= 0) return (filled = std::size_t(n)) > 0;
        if (errno != EINTR) Fail("read", path, std::strerror(errno));
    }
}

void SaveFile(const std::string& path, std::string_view bytes) {
    const Descriptor folder{OpenFolderOf("write", path, false, false)};
    SaveIn(folder.fd, path, bytes);
}

void SaveFile(const std::string& path, std::string_view bytes, OwnPath) {
    const Descriptor folder{OpenFolderOf("write", path, true, true)};
    SaveIn(folder.fd, path, bytes);
}

}  // namespace platform

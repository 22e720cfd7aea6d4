#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSaveFile>
#include <cerrno>
#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/error.h"
#include "platform/internal.h"

namespace platform {

namespace {

// A reason in the words of a sentence: "permission denied", not "Permission denied".
std::string Plain(std::string reason) {
    if (reason.size() > 1 && std::isupper((unsigned char)reason[0]) && std::islower((unsigned char)reason[1]))
        reason[0] = char(std::tolower((unsigned char)reason[0]));
    return reason;
}

[[noreturn]] void Fail(const char* what, const std::string& path, const std::string& reason) {
    throw Error(std::string("cannot ") + what + " file " + path + ": " + Plain(reason));
}

// Why a file cannot be made or replaced, from the file and its folder themselves; the toolkit's own
// text names the path a second time.
std::string WhyNotWritable(const std::string& path, const QString& toolkitReason) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
        if (access(path.c_str(), W_OK) != 0) return std::strerror(errno);
    }
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (access(folder.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
    return toolkitReason.toStdString();
}

}  // namespace

InputFile::InputFile(const std::string& path) : path(path) {
    // Non-blocking, so that a FIFO without a writer cannot hold the program at the open.
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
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
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly)) Fail("write", path, WhyNotWritable(path, file.errorString()));
    // commit() alone can report success after a short write or a failed flush: check each step.
    const bool written = file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size()) &&
                         file.flush() && file.error() == QFileDevice::NoError;
    if (!written) {
        const std::string reason = file.errorString().toStdString();
        file.cancelWriting();
        file.commit();
        Fail("write", path, reason);
    }
    if (!file.commit()) Fail("write", path, file.errorString().toStdString());
}

void MakeFoldersFor(const std::string& path) {
    for (auto slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        if (mkdir(path.substr(0, slash).c_str(), 0700) != 0 && errno != EEXIST) Fail("write", path, std::strerror(errno));
}

}  // namespace platform

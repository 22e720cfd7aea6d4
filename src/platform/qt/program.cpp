#include "platform/program.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/internal.h"
#include "platform/qt/x11desktop.h"

namespace platform {

using internal::Program;

namespace {

std::string ExecutablePath() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    return n > 0 ? std::string(path, std::size_t(n)) : std::string();
}

QScreen& PrimaryScreen() {
    internal::StartToolkit();
    return *QGuiApplication::primaryScreen();
}

}  // namespace

namespace {

std::string InstanceName() {
    struct stat exe {};
    stat("/proc/self/exe", &exe);
    return "snowsaver/" + std::to_string(exe.st_dev) + "/" + std::to_string(exe.st_ino) + "/" +
           x11::DisplayIdentity();
}

}  // namespace

bool App::PrevInstance() {
    // One copy per executable file and display: an abstract socket bound under a name made of the
    // two. The kernel frees the name with the process, even on a kill, and nothing in the name
    // comes from the folder, the home or the runtime directory of the start.
    static const bool another = [] {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string name = InstanceName().substr(0, sizeof address.sun_path - 2);
        std::memcpy(address.sun_path + 1, name.data(), name.size());
        const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        return bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 && errno == EADDRINUSE;
    }();
    return another;
}

std::string App::Path() {
    if (Program().appPath) return Program().appPath();
    const std::string exe = ExecutablePath();
    const auto slash = exe.rfind(PathSeparator);
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string(1, PathSeparator) : exe.substr(0, slash);
}

std::string Command() {
    const auto& arguments = Program().arguments;
    std::string text;
    for (std::size_t i = 0; i < arguments.size(); ++i) text += (i ? " " : "") + arguments[i];
    return text;
}

double Screen::TwipsPerPixelX() { return 1440.0 / PrimaryScreen().logicalDotsPerInchX(); }
double Screen::TwipsPerPixelY() { return 1440.0 / PrimaryScreen().logicalDotsPerInchY(); }
// From the desktop's origin to the far edges of its monitors: X11 keeps every monitor in one root window.
double Screen::Width() { return (PrimaryScreen().virtualGeometry().right() + 1) * TwipsPerPixelX(); }
double Screen::Height() { return (PrimaryScreen().virtualGeometry().bottom() + 1) * TwipsPerPixelY(); }
double Screen::PrimaryLeft() { return PrimaryScreen().geometry().x() * TwipsPerPixelX(); }
double Screen::PrimaryTop() { return PrimaryScreen().geometry().y() * TwipsPerPixelY(); }
double Screen::PrimaryWidth() { return PrimaryScreen().geometry().width() * TwipsPerPixelX(); }
double Screen::PrimaryHeight() { return PrimaryScreen().geometry().height() * TwipsPerPixelY(); }

void End(int status) {
    if (internal::EndObserved(status)) return;
    std::fflush(nullptr);
    _exit(status);
}

void MsgBox(const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", Program().name.c_str(), text.c_str());
    if (Program().messageHook) return Program().messageHook(text);
    internal::StartToolkit();
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(Program().name), QString::fromStdString(text),
                    QMessageBox::Ok);
    box.exec();
}

}  // namespace platform

#include "platform/program.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/internal.h"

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

bool App::PrevInstance() {
    // Held open for the life of the process; the kernel drops the lock with it, even on a kill.
    static const bool another = [] {
        const int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
        return fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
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
double Screen::Width() { return PrimaryScreen().geometry().width() * TwipsPerPixelX(); }
double Screen::Height() { return PrimaryScreen().geometry().height() * TwipsPerPixelY(); }

void End(int status) {
    if (Program().endHook) {
        Program().ended = true;
        internal::HideAllForms();
        Program().endHook(status);
        return;
    }
    std::fflush(nullptr);
    _exit(status);
}

void MsgBox(const std::string& text) {
    std::fprintf(stderr, "snowsaver: %s\n", text.c_str());
    if (Program().messageHook) return Program().messageHook(text);
    internal::StartToolkit();
    QMessageBox box(QMessageBox::Critical, QStringLiteral("snowsaver"), QString::fromStdString(text),
                    QMessageBox::Ok);
    box.exec();
}

}  // namespace platform

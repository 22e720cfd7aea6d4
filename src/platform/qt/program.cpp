#include "platform/program.h"

#include <pwd.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/internal.h"
#include "platform/native/driver.h"

namespace platform {

using internal::Program;

namespace {

std::string ExecutablePath() {
    char path[PATH_MAX];
    // readlink writes no terminating NUL, so the returned length bounds the string. A failure
    // gives an empty one, which App::Path turns into ".".
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    return n > 0 ? std::string(path, std::size_t(n)) : std::string();
}

std::optional<Rect> SaverField() {
    const native::SaverDriver* driver = internal::SaverDriver();
    return driver ? driver->Field() : std::nullopt;
}

QScreen& PrimaryScreen() {
    internal::StartToolkit();
    return *QGuiApplication::primaryScreen();
}

}  // namespace

std::string App::Path() {
    if (Program().appPath) return Program().appPath();
    const std::string exe = ExecutablePath();
    const auto slash = exe.rfind(PathSeparator);
    if (slash == std::string::npos) return ".";
    // A file directly in the root, such as /saver, keeps the slash as its folder; /usr/games/saver
    // gives /usr/games.
    return slash == 0 ? std::string(1, PathSeparator) : exe.substr(0, slash);
}

std::string App::ConfigPath() {
    // A relative XDG_CONFIG_HOME is to be ignored, as an unset one is.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
        // Trailing slashes go, so /cfg// becomes /cfg, but a lone / stays.
        std::string folder = xdg;
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        return folder;
    }
    const char* home = std::getenv("HOME");
    // Without a usable HOME the account database is asked; if that has no entry either, the result
    // is /.config.
    if (!home || !*home) {
        const passwd* account = getpwuid(getuid());
        home = account && account->pw_dir ? account->pw_dir : "";
    }
    std::string folder = home;
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder + ".config";
}

// On a saver's driver: the 96 DPI of a logical pixel, and the field of its window once it is open.
double Screen::TwipsPerPixelX() {
    return internal::SaverDriver() ? 15 : 1440.0 / PrimaryScreen().logicalDotsPerInchX();
}
double Screen::TwipsPerPixelY() {
    return internal::SaverDriver() ? 15 : 1440.0 / PrimaryScreen().logicalDotsPerInchY();
}
// From the desktop's origin to the far edges of its monitors: X11 keeps every monitor in one root window.
double Screen::Width() {
    if (const auto field = SaverField()) return field->w * TwipsPerPixelX();
    return (PrimaryScreen().virtualGeometry().right() + 1) * TwipsPerPixelX();
}
double Screen::Height() {
    if (const auto field = SaverField()) return field->h * TwipsPerPixelY();
    return (PrimaryScreen().virtualGeometry().bottom() + 1) * TwipsPerPixelY();
}
double Screen::PrimaryLeft() { return PrimaryScreen().geometry().x() * TwipsPerPixelX(); }
double Screen::PrimaryTop() { return PrimaryScreen().geometry().y() * TwipsPerPixelY(); }
double Screen::PrimaryWidth() { return PrimaryScreen().geometry().width() * TwipsPerPixelX(); }
double Screen::PrimaryHeight() { return PrimaryScreen().geometry().height() * TwipsPerPixelY(); }

// Returns to the caller when EndObserved takes the status. Otherwise _exit skips static
// destructors and exit handlers, and with them the flushing of stdio, which is therefore done by
// hand.
void End(int status) {
    if (internal::EndObserved(status)) return;
    std::fflush(nullptr);
    _exit(status);
}

void internal::ShowMessageBox(const std::string& text) {
    if (internal::SaverDriver()) return;   // no box can show without the toolkit: the text is on stderr
    internal::StartToolkit();
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(Program().name), QString::fromStdString(text),
                    QMessageBox::Ok);
    box.exec();
}

}  // namespace platform

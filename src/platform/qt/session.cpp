#include "platform/qt/session.h"

#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>

#include "platform/internal.h"
#include "platform/program.h"
#include "platform/qt/x11desktop.h"
#include "platform/wayland/saverwindow.h"

namespace platform::session {

namespace {

bool XDisplaySet() {
    const char* name = std::getenv("DISPLAY");
    return name && *name;
}

Display Current() {
    static const Display chosen =
        Choose(qgetenv("QT_QPA_PLATFORM").toStdString(), wayland::Reachable(), XDisplaySet());
    return chosen;
}

QtMessageHandler toolkitMessages = nullptr;

void OnToolkitMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // The toolkit's exit() would follow, as on X11.
    if (text.startsWith(QLatin1String("The Wayland connection broke"))) {
        std::fprintf(stderr, "%s: lost the connection to the display\n", internal::Program().name.c_str());
        End(1);
    }
    if (toolkitMessages) toolkitMessages(type, context, text);
}

}  // namespace

Display Choose(std::string_view qtPlatform, bool compositorAnswers, bool xDisplaySet) {
    if (qtPlatform.starts_with("xcb")) return Display::X11;
    if (qtPlatform.starts_with("wayland")) return compositorAnswers ? Display::Wayland : Display::None;
    if (!qtPlatform.empty()) return Display::Named;
    if (compositorAnswers) return Display::Wayland;
    return xDisplaySet ? Display::X11 : Display::None;
}

void Start() {
    switch (Current()) {
    case Display::Wayland:
        qputenv("QT_QPA_PLATFORM", "wayland");
        return;
    case Display::X11:
        // Or the toolkit would go to a compositor that did not answer us.
        qputenv("QT_QPA_PLATFORM", "xcb");
        return x11::CheckDisplay();
    case Display::Named: return;
    case Display::None:
        if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && !XDisplaySet()) {
            std::fprintf(stderr, "%s: cannot open display\n", internal::Program().name.c_str());
            return End(1);
        }
        return x11::CheckDisplay();   // names what is wrong with DISPLAY
    }
}

void Started() {
    if (QGuiApplication::platformName() == QLatin1String("wayland"))
        toolkitMessages = qInstallMessageHandler(OnToolkitMessage);
}

bool OnWayland() { return Current() == Display::Wayland; }

std::string Identity() { return OnWayland() ? wayland::SocketIdentity() : x11::DisplayIdentity(); }

}  // namespace platform::session

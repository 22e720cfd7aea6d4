#include "platform/qt/session.h"

#include <QDir>
#include <QLibraryInfo>
#include <QString>
#include <QtGlobal>
#include <cstdlib>

#include "platform/internal.h"
#include "platform/native/display.h"
#include "platform/program.h"
#include "platform/qt/x11desktop.h"

namespace platform::session {

namespace {

bool XDisplaySet() {
    const char* name = std::getenv("DISPLAY");
    return name && *name;
}

using display::CompositorAnswers;
using display::Current;
using display::Display;

// Debian ships the toolkit's Wayland platform apart from the toolkit (qt6-wayland).
bool WaylandPluginInstalled() {
    QStringList folders = qEnvironmentVariable("QT_PLUGIN_PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    folders << QLibraryInfo::path(QLibraryInfo::PluginsPath);
    for (const QString& folder : folders) {
        const QDir platforms(folder + QStringLiteral("/platforms"));
        if (!platforms.entryList({QStringLiteral("libqwayland*")}, QDir::Files).isEmpty()) return true;
    }
    return false;
}

QtMessageHandler toolkitMessages = nullptr;

void OnToolkitMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // The toolkit's own words would be followed by its exit(), which runs the application's
    // destructor from a static while the application is still in use.
    if (text.startsWith(QLatin1String("The X11 connection broke")) ||
        text.startsWith(QLatin1String("The Wayland connection broke")))
        internal::EndLostDisplay();
    // A display that answered our check and then refused the toolkit (a compositor restarting, an
    // X server resetting) leaves it no platform, and it would abort.
    if (type == QtFatalMsg && text.contains(QLatin1String("platform plugin"))) internal::EndNoDisplay();
    if (toolkitMessages) toolkitMessages(type, context, text);
}

}  // namespace

void Start() {
    toolkitMessages = qInstallMessageHandler(OnToolkitMessage);
    switch (Current()) {
    case Display::Wayland:
        if (WaylandPluginInstalled()) {
            qputenv("QT_QPA_PLATFORM", "wayland");
        } else if (XDisplaySet()) {
            qputenv("QT_QPA_PLATFORM", "xcb");   // the dialog through XWayland, rather than none
            x11::CheckDisplay();
        } else {
            internal::EndNoDisplay();
        }
        return;
    case Display::X11:
        // Or the toolkit would go to a compositor that did not answer us.
        qputenv("QT_QPA_PLATFORM", "xcb");
        return x11::CheckDisplay();
    case Display::Named: return;
    case Display::None:
        if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && !XDisplaySet()) return internal::EndNoDisplay();
        return x11::CheckDisplay();   // names what is wrong with DISPLAY
    }
}

}  // namespace platform::session

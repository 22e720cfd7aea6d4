#include "platform/application.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

#include "platform/beforewait.h"
#include "platform/internal.h"
#include "platform/native/driver.h"
#include "platform/qt/session.h"
#include "platform/qt/x11desktop.h"

namespace platform {

namespace {
std::unique_ptr<QApplication> qtApplication;
int qtArgc = 1;
char programName[] = "snowsaver";
char* qtArgv[2] = {programName, nullptr};

// An idle watcher may start the program with standard streams closed: the first socket would then
// take descriptor 1 or 2, and the toolkit's warnings would be written into it.
void OpenClosedStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) == -1) open("/dev/null", O_RDWR);   // the lowest free number: fd
}
}  // namespace

namespace internal {
void StartToolkit() {
    if (qtApplication) return;
    ToolkitStarted();
    session::Start();
    // Qt sees no argument of ours: every one belongs to the argument text, untouched.
    qtApplication = std::make_unique<QApplication>(qtArgc, qtArgv);
    // The toolkit itself calls exit() when it cannot go on; the application it would then destroy
    // from a static is still in use, so the process ends at once instead (this runs first).
    std::atexit([] {
        if (!qtApplication) return;
        std::fflush(nullptr);
        _exit(1);
    });
    x11::AnswerSelection();
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, [] {
        BeforeWait();
    });
    // Where the Japanese gothic face is not installed, IPAGothic stands in; it shares its metrics.
    for (const char* face : {"ＭＳ ゴシック", "MS Gothic"})
        if (!QFontDatabase::hasFamily(QString::fromUtf8(face)))
            QFont::insertSubstitution(QString::fromUtf8(face), QStringLiteral("IPAGothic"));
}
}  // namespace internal

Application::Application(int argc, char** argv, std::string name) {
    OpenClosedStandardStreams();
    internal::Program().name = std::move(name);
    auto& arguments = internal::Program().arguments;
    arguments.assign(argv + 1, argv + argc);
    if (argc > 0) qtArgv[0] = argv[0];
    // A pixel is a device pixel, as the classic desktop counted it; twips per pixel follow the DPI.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    // Where no session bus is named, the toolkit's bus library would launch one for the display,
    // which outlives the program; an address that leads nowhere tells it there is none.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/snowsaver-no-bus");
}

Application::~Application() {
    if (internal::Program().stopSound) internal::Program().stopSound();
    internal::Program().owned.clear();
    qtApplication.reset();
}

int Application::RunOnDriver(void (*main)()) {
    if (!internal::StartSaverDriver()) internal::StartToolkit();
    return Run(main);
}

int Application::Run(void (*main)()) {
    if (!internal::RunMain(main)) return 0;
    if (const native::SaverDriver* driver = internal::SaverDriver()) return driver->Run(), 0;
    return QApplication::exec();
}

}  // namespace platform

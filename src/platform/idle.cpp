// Which idle watch serves this session, and what else runs in it.
#include "platform/idle.h"

#include "platform/native/display.h"
#include "platform/error.h"
#include "platform/internal.h"
#include "platform/native/idle.h"

namespace platform::idle {

namespace {

// The server's watch, held while a program on the session bus inhibits the saver: a plain X11
// session has nobody else to take those calls.
class InhibitedWatch final : public Watch {
public:
    explicit InhibitedWatch(std::unique_ptr<native::idle::ServerWatch> s)
        : server(std::move(s)),
          service(native::idle::ServeInhibits([w = server.get()](bool held) { w->Hold(held); })) {}
    std::string Name() const override { return server->Name(); }
    std::optional<std::chrono::seconds> DesktopTimeout() override { return server->DesktopTimeout(); }
    void Arm(std::chrono::milliseconds after, std::function<void()> idle) override { server->Arm(after, std::move(idle)); }

private:
    std::unique_ptr<native::idle::ServerWatch> server;
    // Ends before the watch it holds.
    std::unique_ptr<native::idle::InhibitService> service;
};

}  // namespace

std::unique_ptr<Watch> OpenWatch() {
    if (display::Current() == display::Display::None) internal::EndNoDisplay();
    if (auto server = native::idle::OpenServerWatch()) return std::make_unique<InhibitedWatch>(std::move(server));
    throw Error("no idle watch on this desktop: the X server has no MIT-SCREEN-SAVER extension");
}

std::optional<std::string> FrameworkRunning() {
    if (native::idle::XScreenSaverRuns()) return "xscreensaver";
    if (native::idle::SessionBusNameOwned("org.mate.ScreenSaver")) return "mate-screensaver";
    return std::nullopt;
}

}  // namespace platform::idle

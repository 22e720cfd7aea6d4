// The process entry point of snowsaver-hack: its options, then the platform around the snowfall.
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "hack/modHACK.h"
#include "platform/application.h"

namespace {
modHACK::Options options;
}

int main(int argc, char** argv) {
    const auto parsed = modHACK::ParseArguments({argv + 1, argv + argc}, std::getenv("XSCREENSAVER_WINDOW"));
    if (const auto* why = std::get_if<std::string>(&parsed)) {
        std::fprintf(stderr, "snowsaver-hack: %s\n", why->c_str());
        return 1;
    }
    options = std::get<modHACK::Options>(parsed);
    // Frameworks end a hack with SIGTERM: that is its normal end, and it holds nothing to put away.
    std::signal(SIGTERM, [](int) { std::_Exit(0); });
    // The frameworks are X11 programs and hand it X11 windows, on a Wayland desktop too (XWayland).
    setenv("QT_QPA_PLATFORM", "xcb", 0);
    platform::Application app(argc, argv, "snowsaver-hack");
    return app.RunOnDriver([] { modHACK::Start(options); });
}

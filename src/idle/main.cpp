// The process entry point of snowsaver-idle: its options, then the watch.
#include <cstdio>

#include "idle/modIDLE.h"
#include "platform/application.h"
#include "platform/program.h"

int main(int argc, char** argv) {
    const auto parsed = modIDLE::ParseArguments({argv + 1, argv + argc});
    // A refused command line goes to standard error with status 2, while help goes to standard
    // output with status 0; both return before the platform's Application is constructed.
    if (const auto* why = std::get_if<std::string>(&parsed)) {
        std::fprintf(stderr, "snowsaver-idle: %s\n", why->c_str());
        return 2;
    }
    const auto& options = std::get<modIDLE::Options>(parsed);
    if (options.help) {
        std::printf("%s\n", modIDLE::Usage);
        return 0;
    }
    platform::Application app(argc, argv, "snowsaver-idle");
    const std::string folder = platform::App::Path();
    // The separator is added only where the folder lacks one: "/opt/x" gives "/opt/x/snowsaver",
    // and "/" gives "/snowsaver".
    return modIDLE::Run(options, folder + (folder.ends_with('/') ? "" : "/") + "snowsaver");
}

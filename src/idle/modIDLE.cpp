/*
 * Waits for the session to fall idle, runs the saver as a child process, and waits again once the
 * child has ended. Run opens the watch, settles the idle time and the saver's path, and arms the
 * watcher before it enters the platform's loop. From there control alternates between Idle and Arm
 * through callbacks, and each way out of Idle must lead back to Arm, or no later saver would
 * start.
 */
#include "idle/modIDLE.h"

#include <charconv>
#include <cstdio>
#include <memory>
#include <string_view>

#include "platform/error.h"
#include "platform/idle.h"

namespace modIDLE {

const char* const Usage = "usage: snowsaver-idle [--seconds N] [--saver PATH]";

namespace {

std::optional<std::chrono::seconds> ParseSeconds(std::string_view text) {
    long long n = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    // The whole text must be the number: "10s" stops early at the "s", and "+5", " 5" and an
    // overflowing number fail too.
    if (error != std::errc() || end != text.data() + text.size() || n < 1 || n > LongestIdle.count())
        return std::nullopt;
    return std::chrono::seconds(n);
}

void Say(const std::string& text) {
    std::fprintf(stderr, "snowsaver-idle: %s\n", text.c_str());
    std::fflush(stderr);
}

// One state for the session: armed, or a saver running; and what was said, so each thing is said once.
struct Watcher {
    std::unique_ptr<platform::idle::Watch> watch;
    std::chrono::seconds after;
    std::string saver;
    std::optional<std::string> saidFramework;
    bool saidFailure = false;

    void Arm() {
        // The callback keeps this pointer, so the Watcher must neither move nor die while the loop
        // can still call it.
        watch->Arm(after, [this] { Idle(); });
    }

    void Idle() {
        // Two savers would fight over the screen: where a framework runs, it starts its own.
        if (const auto framework = platform::idle::FrameworkRunning()) {
            if (saidFramework != framework)
                Say(*framework + " runs in this session and starts its own screen savers: none is started from here");
            saidFramework = framework;
            return Arm();
        }
        // Forgotten once no framework runs, so that one that comes back is announced again.
        saidFramework.reset();
        try {
            watch->BeforeSaver();
            // On success nothing is armed here; the child's end does that, so two savers never
            // overlap.
            platform::idle::StartChild(saver, {"/s"}, [this](int) { Arm(); });
            saidFailure = false;
        } catch (const platform::Error& e) {
            if (!saidFailure) Say(e.what());
            saidFailure = true;
            Arm();
        }
    }
};

}  // namespace

std::variant<Options, std::string> ParseArguments(const std::vector<std::string>& arguments) {
    Options options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string_view option = arguments[i], value;
        bool joined = false;
        // Only the first "=" splits, so "--saver=/a=b" gives the path "/a=b"; the value is cut out
        // before option is shortened.
        if (const auto equals = option.find('='); option.starts_with("--") && equals != option.npos)
            value = option.substr(equals + 1), option = option.substr(0, equals), joined = true;
        const bool takesValue = option == "--seconds" || option == "--saver";
        if (takesValue && !joined) {
            if (i + 1 >= arguments.size()) return std::string(option) + " needs a value; " + Usage;
            value = arguments[++i];
        }
        if (option == "--seconds") {
            options.seconds = ParseSeconds(value);
            if (!options.seconds)
                return "--seconds takes a whole number from 1 to " + std::to_string(LongestIdle.count()) + ", not '" +
                       std::string(value) + "'";
        } else if (option == "--saver") {
            if (value.empty()) return std::string("--saver needs a path; ") + Usage;
            options.saver = std::string(value);
        } else if ((option == "--help" || option == "-h") && !joined) {
            options.help = true;
        } else {
            // "--help=1" ends here too, since help takes no value.
            return "unknown option '" + arguments[i] + "'; " + Usage;
        }
    }
    return options;
}

std::chrono::seconds IdleTime(std::optional<std::chrono::seconds> option, std::optional<std::chrono::seconds> desktop) {
    if (option) return *option;
    // A desktop timeout of zero or less falls through to the default, and one above LongestIdle is
    // cut to it.
    if (desktop && desktop->count() > 0) return std::min(*desktop, LongestIdle);
    return DefaultIdle;
}

int Run(const Options& options, const std::string& besideUs) {
    // Ends here, before the platform's own statics: it puts back what it changed on the display.
    Watcher watcher;
    try {
        watcher.watch = platform::idle::OpenWatch();
    } catch (const platform::Error& e) {
        Say(e.what());
        return 1;
    }
    watcher.after = IdleTime(options.seconds, watcher.watch->DesktopTimeout());
    watcher.saver = options.saver.value_or(besideUs);
    watcher.Arm();
    platform::idle::Run();
    return 0;
}

}  // namespace modIDLE

#pragma once
// snowsaver-idle: starts the saver once the desktop has been idle for a while, as the classic
// desktop does after the idle time chosen in its applet.
#include <chrono>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace modIDLE {

struct Options {
    std::optional<std::chrono::seconds> seconds;   // empty: the desktop's own idle time, else DefaultIdle
    std::optional<std::string> saver;              // empty: the snowsaver installed beside this program
    bool help = false;
};

constexpr std::chrono::seconds DefaultIdle{300};
// The most every desktop's idle watch takes: the X server counts its timeout in 16 bits.
constexpr std::chrono::seconds LongestIdle{32767};

extern const char* const Usage;

// The options, or the line that says what is wrong with them.
std::variant<Options, std::string> ParseArguments(const std::vector<std::string>& arguments);

// The idle time to wait for: the option's, else the desktop's own, else DefaultIdle.
std::chrono::seconds IdleTime(std::optional<std::chrono::seconds> option, std::optional<std::chrono::seconds> desktop);

// Opens the desktop's idle watch and starts the saver each time the desktop is idle; then runs until
// the display goes. A desktop with no idle watch ends the program with a line and status 1.
int Run(const Options& options, const std::string& besideUs);

}  // namespace modIDLE

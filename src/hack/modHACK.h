#pragma once
// snowsaver-hack: the saver's snowfall for a screen-saver framework, drawn into the window the
// framework gives it, or into a window of its own for trying it out.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace modHACK {

enum class Target {
    Given,   // a window made by someone else, by its id
    Root,    // the screen's root window: --root where no framework names a window
    Own,     // a window of its own, which a key or the close box ends
};

struct Options {
    Target target = Target::Given;
    uint32_t window = 0;           // the given window
    std::optional<uint8_t> mode;   // empty: the mode file's, else 3
};

// A window id as frameworks write one: decimal, or hexadecimal after 0x; never 0, which is no window.
std::optional<uint32_t> ParseWindowId(std::string_view text);

// The options, or the line that says what is wrong with them. environmentWindow is the value of
// XSCREENSAVER_WINDOW, null when it is not set.
std::variant<Options, std::string> ParseArguments(const std::vector<std::string>& arguments,
                                                  const char* environmentWindow);

// Starts the snowfall on the target; runs as the platform's Main. A window that cannot be drawn on
// ends the program with a line on standard error and status 1.
void Start(const Options& options);

}  // namespace modHACK

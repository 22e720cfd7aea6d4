// The hack's options and window id against a plain reading of the man page's rule.
//
// Input: byte 0, when its low bit is set, says that XSCREENSAVER_WINDOW is set, to the text up to
// the first NUL after it; the rest are the arguments, each ending at a NUL, and a last one without
// a NUL counts unless it is empty.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fuzz/check.h"
#include "hack/modHACK.h"

namespace {

using fuzz::Check;
using modHACK::Options;
using modHACK::Target;

// Digits only, of the base, no sign and no blank; at most 32 bits; 0 names no window.
std::optional<uint32_t> ReferenceId(std::string_view text) {
    unsigned base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) base = 16, text = text.substr(2);
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        unsigned digit;
        if (c >= '0' && c <= '9') digit = unsigned(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f') digit = unsigned(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F') digit = unsigned(c - 'A' + 10);
        else return std::nullopt;
        value = value * base + digit;
        if (value > 0xFFFFFFFF) return std::nullopt;
    }
    if (value == 0) return std::nullopt;
    return uint32_t(value);
}

// What the rule finds wrong first, in the order of the arguments; the environment only counts when
// nothing on the command line names a window.
enum class Wrong { None, Unknown, NoId, BadId, BadMode, BadEnvironment, NoWindow };

struct Reading {
    Wrong wrong = Wrong::None;
    Options options;
};

// One dash or two, then the name.
std::string_view Name(std::string_view argument) {
    std::size_t dashes = 0;
    while (dashes < argument.size() && argument[dashes] == '-') ++dashes;
    return dashes == 1 || dashes == 2 ? argument.substr(dashes) : std::string_view("?");
}

Reading Reference(const std::vector<std::string>& arguments, const char* environment) {
    Reading r;
    bool root = false, own = false;
    std::optional<uint32_t> given;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view name = Name(arguments[i]);
        const bool last = i + 1 == arguments.size();
        if (name == "root") {
            root = true;
        } else if (name == "window") {
            own = true;
        } else if (name == "window-id") {
            if (last) return {Wrong::NoId, {}};
            given = ReferenceId(arguments[++i]);
            if (!given) return {Wrong::BadId, {}};
        } else if (name == "mode") {
            if (last) return {Wrong::BadMode, {}};
            const std::string& value = arguments[++i];
            if (value != "1" && value != "2" && value != "3" && value != "4" && value != "5")
                return {Wrong::BadMode, {}};
            r.options.mode = uint8_t(value[0] - '0');
        } else {
            return {Wrong::Unknown, {}};
        }
    }
    const bool fromEnvironment = environment && *environment;
    if (given) {
        r.options.target = Target::Given, r.options.window = *given;
    } else if (own) {
        r.options.target = Target::Own;
    } else if (fromEnvironment) {
        given = ReferenceId(environment);
        if (!given) return {Wrong::BadEnvironment, {}};
        r.options.target = Target::Given, r.options.window = *given;
    } else if (root) {
        r.options.target = Target::Root;
    } else {
        return {Wrong::NoWindow, {}};
    }
    return r;
}

// The kind of a line ParseArguments returned, by how it begins.
Wrong Kind(const std::string& line) {
    const std::pair<const char*, Wrong> kinds[] = {
        {"unknown option '", Wrong::Unknown},
        {"-window-id needs a window id", Wrong::NoId},
        {"not a window id: '", Wrong::BadId},
        {"--mode takes 1 to 5", Wrong::BadMode},
        {"XSCREENSAVER_WINDOW is not a window id: '", Wrong::BadEnvironment},
        {"no window to draw on", Wrong::NoWindow},
    };
    for (const auto& [start, kind] : kinds)
        if (line.starts_with(start)) return kind;
    return Wrong::None;
}

std::vector<std::string> Arguments(std::string_view input) {
    std::vector<std::string> arguments;
    std::string current;
    for (char c : input) {
        if (c == '\0') arguments.push_back(current), current.clear();
        else current += c;
    }
    if (!current.empty()) arguments.push_back(current);
    return arguments;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::optional<std::string> environment;
    if (data[0] & 1) {
        const auto end = input.find('\0');
        environment = std::string(input.substr(0, end));
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    }
    const std::vector<std::string> arguments = Arguments(input);
    const char* variable = environment ? environment->c_str() : nullptr;

    for (const std::string& text : arguments)
        Check(modHACK::ParseWindowId(text) == ReferenceId(text), "ParseWindowId differs on an argument");
    if (environment) Check(modHACK::ParseWindowId(*environment) == ReferenceId(*environment), "ParseWindowId differs");

    const auto parsed = modHACK::ParseArguments(arguments, variable);
    const Reading expected = Reference(arguments, variable);
    if (const auto* line = std::get_if<std::string>(&parsed)) {
        Check(expected.wrong != Wrong::None, "a usable command line is refused");
        Check(Kind(*line) == expected.wrong, "the line names another fault than the first one");
        return 0;
    }
    Check(expected.wrong == Wrong::None, "an unusable command line is taken");
    const Options& options = std::get<Options>(parsed);
    Check(options.target == expected.options.target, "another target");
    Check(options.target != Target::Given || options.window == expected.options.window, "another window");
    Check(options.mode == expected.options.mode, "another mode");
    return 0;
}

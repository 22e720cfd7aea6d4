// Argument dispatch over arbitrary text, and the argument text that the platform makes from an
// argument list: both against plain readings of their rules.
//
// Input: the text itself for the dispatch; for the list, each argument ends at a NUL byte, and a
// last one without a NUL counts unless it is empty. So "" is no argument at all and "\0" is one
// empty argument.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "platform/application.h"
#include "platform/program.h"
#include "startup/modMAIN.h"

namespace {

using fuzz::Check;
using modMAIN::Start;

// The table as it reads: exactly /S or /s; then /C or /c as the first two characters, or nothing.
Start Reference(bool anotherCopyRunning, std::string_view text) {
    if (anotherCopyRunning) return Start::Nothing;
    if (text.size() == 2 && text[0] == '/' && (text[1] == 'S' || text[1] == 's')) return Start::Saver;
    if (text.empty() || (text.size() >= 2 && text[0] == '/' && (text[1] == 'C' || text[1] == 'c')))
        return Start::Settings;
    return Start::Nothing;
}

std::vector<std::string> Arguments(std::string_view input) {
    std::vector<std::string> arguments;
    std::string current;
    for (char c : input) {
        if (c == '\0') {
            arguments.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) arguments.push_back(current);
    return arguments;
}

std::string JoinedBySingleBlanks(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& argument : arguments) {
        if (&argument != &arguments.front()) text += ' ';
        text += argument;
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    Check(modMAIN::StartFor(false, input) == Reference(false, input), "StartFor differs from the table");
    Check(modMAIN::StartFor(true, input) == Start::Nothing, "another copy running still starts a window");

    // The argument vector as the process entry hands it over: the program's name first.
    std::vector<std::string> arguments = Arguments(input);
    std::vector<char*> argv;
    std::string programName = "snowsaver";
    argv.push_back(programName.data());
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    platform::Application application(int(argv.size() - 1), argv.data());
    const std::string text = platform::Command();
    Check(text == JoinedBySingleBlanks(arguments), "Command is not the arguments joined by single blanks");
    Check(modMAIN::StartFor(false, text) == Reference(false, text), "StartFor differs on the argument text");
    return 0;
}

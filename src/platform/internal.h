#pragma once
// What the platform's own files share; nothing outside platform/ includes this.
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/forms.h"
#include "platform/native/backend.h"
#include "platform/program.h"
#include "platform/wave.h"

namespace platform::internal {

struct ProgramState {
    std::string name = "snowsaver";       // what its messages begin with
    std::vector<std::string> arguments;   // without the program's own name
    bool ended = false;
    std::function<void(int)> endHook;
    std::function<void(const std::string&)> messageHook;
    std::function<std::string()> appPath;
    std::function<bool(const std::string& path, long long offset)> readFault;
    std::function<std::string(const std::string& path)> freshName;
    std::function<void(const std::string& name)> newFileWritten;
    std::function<int(std::string_view sound, uint32_t flags)> soundHook;
    std::function<void()> decodeHook;
    // Set by the first sound played: a program that plays none then loads no sound library.
    void (*stopSound)() = nullptr;
    std::vector<Form*> forms;                  // every form that exists
    int hostWindows = 0;                       // windows given by id, which keep the program running
    std::vector<std::unique_ptr<Form>> owned;  // those made by NewForm
};
ProgramState& Program();

// Say that there is no display to open, or that the one in use went away, and end with status 1:
// the same words from every backend and driver.
void EndNoDisplay();
void EndLostDisplay();
// For a driver, whose connection nothing can use once it has gone: the end, even where a test
// watches it.
[[noreturn]] void ExitLostDisplay();

// The error of a file that cannot be opened, read or written: "cannot <what> file <path>: <reason>".
[[noreturn]] void FailFile(const char* what, const std::string& path, const std::string& reason);

// A name beside the file at path that is likely free: the file's own name and six random letters.
std::string FreshName(const std::string& path);

// Runs main; whether the events are to run after it: a form is shown, or a window it was given.
bool RunMain(void (*main)());

// Where a test watches the end, it sees it in place of the process ending: the forms are hidden and
// nothing runs after. Whether it did.
bool EndObserved(int status);

// Runs an event handler: nothing runs after the end, and a failure that escapes a handler shows the
// message and ends the program.
template <class Handler>
void Dispatch(Handler&& handler) {
    if (Program().ended) return;
    try {
        handler();
    } catch (const std::exception& e) {
        MsgBox(e.what());
        End(1);
    }
}

}  // namespace platform::internal

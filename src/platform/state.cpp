// The program's state and the seams the tests use, the same on every backend.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/internal.h"
#include "platform/program.h"
#include "platform/testing.h"

namespace platform {

namespace internal {
// Built on the first call, so code that runs during static initialisation can use it too. Every
// caller shares the one object.
ProgramState& Program() {
    static ProgramState state;
    return state;
}

void EndNoDisplay() {
    std::fprintf(stderr, "%s: cannot open display\n", Program().name.c_str());
    End(1);
}

void EndLostDisplay() {
    std::fprintf(stderr, "%s: lost the connection to the display\n", Program().name.c_str());
    std::fflush(stderr);
    End(1);
}

// End returns when a test has set a handler, but a caller here cannot go on without its display.
// _Exit then ends the process without running exit handlers or static destructors.
void ExitLostDisplay() {
    EndLostDisplay();
    std::_Exit(1);
}

// False means no handler is set and the caller must end the process itself. The ended flag goes up
// before the forms are hidden, and the handler runs last, so it finds both done; the flag also
// keeps Timer::Fired from arming again.
bool EndObserved(int status) {
    if (!Program().endHook) return false;
    Program().ended = true;
    HideAllForms();
    Program().endHook(status);
    return true;
}
}  // namespace internal

using internal::Program;

// Arguments are joined by single spaces without quoting, so "a b" and "c" give the same text as
// "a", "b" and "c".
std::string Command() {
    const auto& arguments = Program().arguments;
    std::string text;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i) text += ' ';
        text += arguments[i];
    }
    return text;
}

void MsgBox(const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", Program().name.c_str(), text.c_str());
    // The text has already gone to stderr, so a handler replaces only the window.
    if (Program().messageHook) return Program().messageHook(text);
    internal::ShowMessageBox(text);
}

// True while something is left to keep the program running after main: a host window or at least
// one visible form.
bool internal::RunMain(void (*main)()) {
    Dispatch(main);
    const auto& forms = Program().forms;
    return Program().hostWindows > 0 || std::any_of(forms.begin(), forms.end(), [](Form* f) { return f->Visible(); });
}

namespace testing {
void OnEnd(std::function<void(int)> handler) { Program().endHook = std::move(handler); }
void OnMessage(std::function<void(const std::string&)> handler) { Program().messageHook = std::move(handler); }
void SetAppPath(std::string folder) {
    // The folder is wrapped in a function because appPath is one slot shared with OnAppPath;
    // whichever is called last wins.
    Program().appPath = [folder = std::move(folder)] { return folder; };
}
void OnAppPath(std::function<std::string()> folder) { Program().appPath = std::move(folder); }
void FailReadsWhen(std::function<bool(const std::string&, long long)> fault) { Program().readFault = std::move(fault); }
void NameNewFilesWith(std::function<std::string(const std::string&)> name) { Program().freshName = std::move(name); }
void OnNewFileWritten(std::function<void(const std::string&)> hook) { Program().newFileWritten = std::move(hook); }
void OnPlaySound(std::function<int(std::string_view, uint32_t)> player) { Program().soundHook = std::move(player); }
void OnDecodeSound(std::function<void()> first) { Program().decodeHook = std::move(first); }
// Only the flag is reset: handlers stay installed, and forms hidden by the end are not shown
// again.
void Revive() { Program().ended = false; }
}  // namespace testing

}  // namespace platform

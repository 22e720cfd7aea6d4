#include "platform/application.h"

#include <algorithm>

#include "platform/beforewait.h"
#include "platform/internal.h"
#include "platform/win32/system.h"
#include "platform/win32/waittimer.h"

namespace platform {

namespace {

// The argument text as the system has it, less the program's name and the blanks after it: the
// C runtime's argv would pass through the ANSI code page and lose what it cannot hold.
std::string ArgumentText(std::wstring_view line) {
    std::size_t at = 0;
    if (!line.empty() && line[0] == L'"') {
        const auto close = line.find(L'"', 1);
        at = close == std::wstring_view::npos ? line.size() : close + 1;
    }
    while (at < line.size() && line[at] != L' ' && line[at] != L'\t') ++at;
    while (at < line.size() && (line[at] == L' ' || line[at] == L'\t')) ++at;
    return win32::Narrow(line.substr(at));
}

}  // namespace

namespace internal {
void StartToolkit() {
    static const bool started = [] {
        // DPI awareness comes from the programs' manifest: a pixel is a device pixel.
        win32::RegisterClasses();
        return true;
    }();
    (void)started;
}
}  // namespace internal

Application::Application(int, char**, std::string name) {
    internal::Program().name = std::move(name);
    auto& arguments = internal::Program().arguments;
    arguments.clear();
    if (std::string text = ArgumentText(GetCommandLineW()); !text.empty()) arguments.push_back(std::move(text));
}

Application::~Application() {
    internal::StopSound();
    internal::Program().owned.clear();
}

// Windows' own windows are the saver's driver there.
int Application::RunOnDriver(void (*main)()) { return Run(main); }

int Application::Run(void (*main)()) {
    if (!internal::RunMain(main)) return 0;
    win32::WaitTimer timer;
    for (;;) {
        MSG message;
        if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            // Like WM_TIMER, the timers come after the messages waiting.
            win32::FireDueTimers();
            // Before the wait: pictures drawn since show, once the handlers have returned.
            internal::BeforeWait();
            timer.Set(win32::UntilNextTimer().value_or(std::chrono::hours(24)));
            timer.WaitForInputOrDue();
            continue;
        }
        if (message.message == WM_QUIT) return int(message.wParam);
        if (win32::PreTranslate(message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

}  // namespace platform

#include "platform/program.h"

#include <cstdio>

#include "platform/internal.h"
#include "platform/win32/formwindow.h"
#include "platform/win32/system.h"

namespace platform {

using internal::Program;

namespace {

std::wstring ExecutablePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (n == 0) return {};
        if (n < path.size()) return path.substr(0, n);
        path.resize(path.size() * 2);
    }
}

// The screen's DC is given back at once rather than held for the life of the program.
int LogicalPixels(int axis) {
    const ::HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, axis);
    ReleaseDC(nullptr, screen);
    return dpi;
}

}  // namespace

namespace {
// The single instance's mutex, held by the copy that runs.
HANDLE instance = nullptr;
}  // namespace

bool App::PrevInstance() {
    // Per executable file in this session; the system drops the mutex with the process, even on a
    // kill. A mutex name may not hold '\', and the file system ignores case.
    static const bool another = [] {
        std::wstring name = ExecutablePath();
        CharUpperBuffW(name.data(), DWORD(name.size()));
        for (wchar_t& c : name)
            if (c == L'\\') c = L'/';
        const HANDLE mutex = CreateMutexW(nullptr, FALSE, (L"Local\\" + name).c_str());
        if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
            // A copy that goes lets go at once: while it holds the name, a new start would be turned away.
            CloseHandle(mutex);
            return true;
        }
        instance = mutex;
        return false;
    }();
    return another;
}

std::string App::Path() {
    if (Program().appPath) return Program().appPath();
    const std::string exe = win32::Narrow(ExecutablePath());
    const auto slash = exe.rfind(PathSeparator);
    if (slash == std::string::npos) return ".";
    // "C:\" keeps its separator: without it the name would be relative to that drive's folder.
    return slash == 2 && exe[1] == ':' ? exe.substr(0, 3) : exe.substr(0, slash);
}

double Screen::TwipsPerPixelX() { return 1440.0 / LogicalPixels(LOGPIXELSX); }
double Screen::TwipsPerPixelY() { return 1440.0 / LogicalPixels(LOGPIXELSY); }
// The whole desktop is the virtual screen; its origin, left of or above the primary monitor's when a
// monitor lies there, is where a window that covers it is put.
double Screen::Width() { return GetSystemMetrics(SM_CXVIRTUALSCREEN) * TwipsPerPixelX(); }
double Screen::Height() { return GetSystemMetrics(SM_CYVIRTUALSCREEN) * TwipsPerPixelY(); }
// Windows counts every place from the primary monitor's top left corner.
double Screen::PrimaryLeft() { return 0; }
double Screen::PrimaryTop() { return 0; }
double Screen::PrimaryWidth() { return GetSystemMetrics(SM_CXSCREEN) * TwipsPerPixelX(); }
double Screen::PrimaryHeight() { return GetSystemMetrics(SM_CYSCREEN) * TwipsPerPixelY(); }

void End(int status) {
    if (internal::EndObserved(status)) return;
    // The player reads its copy of the sound while it plays: stop it before the process goes.
    internal::StopSound();
    // The system would leave the applet's window disabled: it is another process's.
    win32::FormWindow::ReleaseAll();
    std::fflush(nullptr);
    // Let go of the name before the exit is seen: the system frees it only once it has noticed the
    // process gone, and a copy started as soon as this one has ended must find it free.
    if (instance) CloseHandle(instance), instance = nullptr;
    ExitProcess(UINT(status));
}

void internal::ShowMessageBox(const std::string& text) {
    MessageBoxW(nullptr, win32::Wide(text).c_str(), win32::Wide(Program().name).c_str(),
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace platform

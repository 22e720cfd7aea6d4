// A stand-in for Screen Saver Settings, which Wine lacks: it lists the savers beside it by the name
// each carries as string resource 1 (else its file name), and its Settings button starts the chosen
// one as the applet does, "/c:" and its own window's handle. With --settings it presses it at once.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32/system.h"

namespace {

namespace fs = std::filesystem;

constexpr int ListId = 1, SettingsId = 2;
// main fills this before it creates the window, and the order must stay as it is afterwards: a
// row's index in the combo box is used directly as an index here.
std::vector<fs::path> savers;

// Loading the saver as a data file reads its resources without running its code. If the load or
// the string lookup fails, name stays zeroed and the stem is used, so "snow.scr" is listed as
// "snow".
std::wstring ListName(const fs::path& saver) {
    wchar_t name[256] = {};
    if (const HMODULE file = LoadLibraryExW(saver.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {
        LoadStringW(file, 1, name, 256);
        FreeLibrary(file);
    }
    return name[0] ? name : saver.stem().wstring();
}

void OpenSettings(::HWND applet) {
    const LRESULT chosen = SendDlgItemMessageW(applet, ListId, CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL gives CB_ERR, which is -1, when nothing is selected, as with an empty list. The
    // sign is tested first because the cast would turn it into a huge index.
    if (chosen < 0 || std::size_t(chosen) >= savers.size()) return;
    // The quotes keep a path with spaces in one piece, and the handle is written in decimal: a
    // window 0x1A2B gives "C:\dir\snow.scr" /c:6699. CreateProcessW may write to its command line,
    // hence a modifiable string.
    std::wstring line = L"\"" + savers[std::size_t(chosen)].wstring() + L"\" /c:" +
                        std::to_wstring(reinterpret_cast<std::uintptr_t>(applet));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // Closing the handles doesn't end the new process. Nothing waits for it here, so this window
    // goes on handling messages while the settings are open.
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        CloseHandle(process.hProcess), CloseHandle(process.hThread);
}

LRESULT CALLBACK Procedure(::HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: {
        const auto instance = reinterpret_cast<CREATESTRUCTW*>(lParam)->hInstance;
        const auto font = reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT));
        auto make = [&](const wchar_t* kind, const wchar_t* text, DWORD style, int x, int y, int cx, int cy, int id) {
            // For a child window the menu argument carries the control's id, which WM_COMMAND
            // hands back in the low word of wParam.
            const ::HWND control = CreateWindowExW(0, kind, text, WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, w,
                                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
            SendMessageW(control, WM_SETFONT, font, 0);
            return control;
        };
        make(L"STATIC", L"Screen saver", 0, 16, 16, 300, 18, 0);
        // Without CBS_SORT the rows stay in the order of savers. The height of 200 includes the
        // dropped-down list.
        const ::HWND list = make(L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_TABSTOP, 16, 36, 320, 200, ListId);
        make(L"BUTTON", L"Settings", BS_PUSHBUTTON | WS_TABSTOP, 346, 35, 100, 24, SettingsId);
        for (const fs::path& saver : savers) SendMessageW(list, CB_ADDSTRING, 0, LPARAM(ListName(saver).c_str()));
        SendMessageW(list, CB_SETCURSEL, 0, 0);
        return 0;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == SettingsId) OpenSettings(w);
        return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    }
    return DefWindowProcW(w, message, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    std::wstring self(MAX_PATH, L'\0');
    // Cuts the buffer to the length actually written, so that no trailing nulls get into the path.
    self.resize(GetModuleFileNameW(nullptr, self.data(), MAX_PATH));
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(self).parent_path()))
        if (entry.path().extension() == L".scr") savers.push_back(entry.path());
    WNDCLASSW kind{};
    kind.lpfnWndProc = Procedure;
    kind.hInstance = instance;
    kind.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    kind.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    kind.lpszClassName = L"AppletStandIn";
    RegisterClassW(&kind);
    // Centred, as the system's applet opens, so that the dialog centred on the screen shows over it.
    const int width = 480, height = 460;
    // WM_CREATE runs inside this call, so the list is filled and its first row chosen before
    // --settings is looked at.
    const ::HWND applet = CreateWindowExW(0, L"AppletStandIn", L"Screen Saver Settings",
                                          WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE,
                                          (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                                          (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, nullptr,
                                          nullptr, instance, nullptr);
    if (argc > 1 && std::string(argv[1]) == "--settings") OpenSettings(applet);
    MSG m;
    // Zero is WM_QUIT and -1 an error; both end the loop. IsDialogMessageW lets Tab move between
    // the controls with WS_TABSTOP.
    while (GetMessageW(&m, nullptr, 0, 0) > 0)
        if (!IsDialogMessageW(applet, &m)) TranslateMessage(&m), DispatchMessageW(&m);
    return 0;
}

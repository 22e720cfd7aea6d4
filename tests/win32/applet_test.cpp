// The settings as Screen Saver Settings opens them: "/c:" and the handle of the applet's window. A
// window of the test's own stands for the applet; the saver's file runs as a process of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "platform/win32/system.h"

namespace {

namespace fs = std::filesystem;

// The build puts the tests beside its bin folder.
const fs::path built = [] {
    std::wstring path(MAX_PATH, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), MAX_PATH));
    // Two steps up from the test program, then into bin: out\tests\t.exe leads to
    // out\bin\snowsaver.scr.
    return fs::path(path).parent_path().parent_path() / L"bin" / L"snowsaver.scr";
}();

std::wstring Handle(::HWND window) { return std::to_wstring(reinterpret_cast<std::uintptr_t>(window)); }

// The test's own messages run while it waits: the program's EnableWindow on the owner is a message
// to this thread, and waits for it.
template <class Done>
bool PumpUntil(Done done, DWORD milliseconds = 20000) {
    const DWORD until = GetTickCount() + milliseconds;
    // The condition is tested before the time, so one that already holds succeeds even with a wait
    // of zero.
    while (!done()) {
        if (GetTickCount() > until) return false;
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) TranslateMessage(&m), DispatchMessageW(&m);
        // Wakes for a new message or after 20 ms. The timeout is needed because a window appearing
        // in another process, or that process ending, need not send this thread anything.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return true;
}

// The visible top-level window of that process whose class is `kind`, or of any class but it.
::HWND WindowOf(DWORD process, const wchar_t* kind, bool exceptKind = false) {
    struct Search {
        DWORD process;
        const wchar_t* kind;
        bool exceptKind;
        ::HWND found = nullptr;
    } search{process, kind, exceptKind};
    // The callback captures nothing, as a Windows callback must, so the search travels through the
    // LPARAM. Returning FALSE stops at the first match; if there is none, found stays null.
    EnumWindows(
        [](::HWND w, LPARAM data) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            wchar_t name[64] = {};
            GetClassNameW(w, name, 64);
            // The last comparison covers both modes. With exceptKind false a window of another
            // class gives false == false and is skipped; with it true a window of that very class
            // gives true == true and is skipped.
            if (owner != s.process || !IsWindowVisible(w) || (std::wstring(name) == s.kind) == s.exceptKind) return TRUE;
            s.found = w;
            return FALSE;
        },
        LPARAM(&search));
    return search.found;
}

// Each test gets a folder with its own copy of the saver and a live applet window. A test calls
// Start first, since Dialog and Ended work on the process it stores.
class AppletTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        // The random number keeps runs apart, so a SnowMode.dat left by one can't be read by
        // another.
        folder = fs::temp_directory_path() / ("applet-" + std::to_string(random()));
        fs::create_directories(folder);
        fs::copy_file(built, folder / L"snowsaver.scr");
        WNDCLASSW kind{};
        kind.lpfnWndProc = DefWindowProcW;
        kind.hInstance = GetModuleHandleW(nullptr);
        kind.lpszClassName = L"AppletStandIn";
        RegisterClassW(&kind);
        applet = CreateWindowExW(0, L"AppletStandIn", L"Screen Saver Settings", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50,
                                 400, 300, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_TRUE(applet);
    }
    void TearDown() override {
        if (process.hProcess) {
            // A zero wait only asks whether the process still runs. One left over from a failed
            // test is ended here, and the wait after it lets go of the copied file before the
            // folder is removed.
            if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process.hProcess, 99);
            WaitForSingleObject(process.hProcess, 5000);
            CloseHandle(process.hProcess), CloseHandle(process.hThread);
        }
        DestroyWindow(applet);
        std::error_code ignored;
        // With the error code given, a failed removal doesn't throw out of the teardown.
        fs::remove_all(folder, ignored);
    }

    void Start(const std::wstring& arguments) {
        std::wstring line = L"\"" + (folder / L"snowsaver.scr").wstring() + L"\" " + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                                   &process));
    }
    ::HWND Dialog() {
        ::HWND dialog = nullptr;
        // "#32770" is the system's dialog class, which message boxes use too. Leaving it out keeps
        // an error box from being taken for the settings window. A timeout returns null.
        PumpUntil([&] { return (dialog = WindowOf(process.dwProcessId, L"#32770", true)) != nullptr; });
        return dialog;
    }
    // The status it ended with, or -1 if it did not end.
    int Ended() {
        if (!PumpUntil([&] { return WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0; })) return -1;
        DWORD status = 0;
        GetExitCodeProcess(process.hProcess, &status);
        return int(status);
    }
    std::string ModeFile() const {
        // Binary mode keeps "\r\n" as written. A file that can't be opened reads as an empty
        // string.
        std::ifstream in(folder / L"SnowMode.dat", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    fs::path folder;
    ::HWND applet = nullptr;
    // A null hProcess means there is nothing for TearDown to end or close.
    PROCESS_INFORMATION process{};
};

TEST_F(AppletTest, TheSettingsAreTheAppletsWindowAndKeepItDisabledUntilTheyClose) {
    Start(L"/c:" + Handle(applet));
    const ::HWND dialog = Dialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(GetWindow(dialog, GW_OWNER), applet);
    EXPECT_FALSE(IsWindowEnabled(applet));
    // Posted, not sent: the test must go on to pump messages in Ended while the dialog closes.
    PostMessageW(dialog, WM_CLOSE, 0, 0);
    EXPECT_EQ(Ended(), 0);
    EXPECT_TRUE(IsWindowEnabled(applet));
    EXPECT_EQ(ModeFile(), " 3 \r\n");
}

TEST_F(AppletTest, AFailedSaveStillGivesTheAppletItsInputBack) {
    // A folder where the file would go: the save fails, says so, and the program ends with 1.
    fs::create_directory(folder / L"SnowMode.dat");
    Start(L"/c:" + Handle(applet));
    const ::HWND dialog = Dialog();
    ASSERT_TRUE(dialog);
    PostMessageW(dialog, WM_CLOSE, 0, 0);
    ::HWND box = nullptr;
    // Here the dialog class is the one wanted: the box reporting the failure. The applet must
    // still be disabled while it is up.
    ASSERT_TRUE(PumpUntil([&] { return (box = WindowOf(process.dwProcessId, L"#32770")) != nullptr; }));
    EXPECT_FALSE(IsWindowEnabled(applet));
    // Answers the box as a press of its OK button would, so that the program can go on to its end.
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(Ended(), 1);
    EXPECT_TRUE(IsWindowEnabled(applet));
}

TEST_F(AppletTest, AnyOtherTextAfterTheSwitchOpensTheSettingsOnTheirOwn) {
    // Destroyed at once to get a number that was a window's handle but no longer names one.
    const ::HWND gone = CreateWindowExW(0, L"AppletStandIn", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    DestroyWindow(gone);
    // No handle, zero, stray characters before or after the number, a space for the colon, and a
    // dead window: each must give a dialog without an owner and leave the applet enabled.
    for (const std::wstring& arguments : std::initializer_list<std::wstring>{
             L"/c", L"/C", L"/c:", L"/c:0", L"/c:x" + Handle(applet), L"/c:" + Handle(applet) + L"x",
             L"/c " + Handle(applet), L"/c:" + Handle(gone)}) {
        SCOPED_TRACE(std::string(arguments.begin(), arguments.end()));
        Start(arguments);
        const ::HWND dialog = Dialog();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(GetWindow(dialog, GW_OWNER), nullptr);
        EXPECT_TRUE(IsWindowEnabled(applet));
        PostMessageW(dialog, WM_CLOSE, 0, 0);
        EXPECT_EQ(Ended(), 0);
        // Start overwrites process on the next round, so its handles are closed here. Clearing it
        // keeps TearDown from closing them a second time after the last round.
        CloseHandle(process.hProcess), CloseHandle(process.hThread);
        process = {};
    }
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// The forms as the system sees them: real windows under Wine on a virtual display, driven by the
// messages the system would send, read back through the system's own calls.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "../common/clicks.h"
#include "platform/application.h"
#include "platform/testing.h"
#include "saver/frmSCR.h"
#include "settings/frmSET.h"
#include "sprite/modSPRITE.h"
#include "platform/win32/system.h"

#include <oleacc.h>

namespace {

namespace fs = std::filesystem;

// Drives real forms with posted messages, simulated input and direct Win32 calls, then reads the
// outcome back from window styles, focus, fonts and recorded values. The fixture gives a test its
// own temporary folder as the app path, and its hooks turn an end of the program into a value to
// compare. Posted messages and simulated input wait in the queue until the test calls Pump, which
// dispatches them on the test's own thread, so a test shows a form, pumps, acts, pumps again and
// only then checks.
class Win32FormTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        // The random suffix keeps runs apart, so a mode file left by one test cannot reach
        // another.
        folder = fs::temp_directory_path() / ("forms-" + std::to_string(random()));
        fs::create_directories(folder);
        platform::testing::SetAppPath(folder.string());
        // The tests carry on after the program has ended. An empty endStatus means it has not
        // ended, and since an empty optional never equals 0, comparing with 0 checks both that it
        // ended and how.
        platform::testing::OnEnd([this](int status) { endStatus = status; });
        platform::testing::OnMessage([this](const std::string& text) { message = text; });
        platform::testing::Revive();
    }
    // The forms are locals of the test bodies, so they are destroyed before their folder is
    // removed.
    void TearDown() override { fs::remove_all(folder); }

    // Runs the messages as the program's loop does, for a while.
    static void Pump(int milliseconds = 100) {
        // The time is a minimum: the queue is drained once before the clock is looked at, even for
        // 0, and a slow handler makes the stay longer.
        const DWORD until = GetTickCount() + DWORD(milliseconds);
        do {
            MSG m;
            // The null window takes the messages of every window of this thread. One that
            // PreTranslate claims goes no further; the others are translated first, so that key
            // downs also yield characters.
            while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
                if (!platform::win32::PreTranslate(m)) TranslateMessage(&m), DispatchMessageW(&m);
            Sleep(5);
        } while (GetTickCount() < until);
    }

    // A key as the keyboard sends it to the window with the focus.
    static void Key(WPARAM key) {
        // The focus is read once and both messages are posted before either is handled, so the
        // release goes to the same window even when the press moves the focus.
        const ::HWND focus = GetFocus();
        PostMessageW(focus, WM_KEYDOWN, key, 1);
        // Bits 30 and 31 mark a key that was down and is now being released; the low 1 is the
        // repeat count.
        PostMessageW(focus, WM_KEYUP, key, LPARAM(0xC0000001));
        Pump(50);
    }

    std::string ModeFileBytes() const {
        std::ifstream in(folder / "SnowMode.dat", std::ios::binary);
        return in ? std::string(std::istreambuf_iterator<char>(in), {}) : "<none>";
    }

    // Finds a control by class, whatever its case, and by exact text, or returns null. The
    // enumeration also goes into children of children, so controls inside a frame are found from
    // the form.
    static ::HWND Child(::HWND parent, const wchar_t* kind, const std::wstring& text) {
        struct Search {
            const wchar_t* kind;
            // A reference is enough, because EnumChildWindows makes all its callbacks before it
            // returns.
            const std::wstring& text;
            ::HWND found = nullptr;
        } search{kind, text};
        EnumChildWindows(
            parent,
            [](::HWND w, LPARAM p) -> BOOL {
                auto& s = *reinterpret_cast<Search*>(p);
                wchar_t kind[64], text[256];
                GetClassNameW(w, kind, 64);
                GetWindowTextW(w, text, 256);
                // The comma stores the window and returns FALSE, which stops the enumeration: the
                // first match wins.
                if (_wcsicmp(kind, s.kind) == 0 && s.text == text) return s.found = w, FALSE;
                return TRUE;
            },
            LPARAM(&search));
        return search.found;
    }

    static ::HWND Native(const platform::Form& form) { return reinterpret_cast<::HWND>(form.hWnd()); }

    fs::path folder;
    std::optional<int> endStatus;
    std::optional<std::string> message;
};

TEST_F(Win32FormTest, TheDialogIsAFixedCaptionedWindowOfItsClientSizeCentred) {
    frmSET dialog;
    dialog.Show();
    Pump();
    const ::HWND w = Native(dialog);
    RECT client, outer;
    GetClientRect(w, &client);
    GetWindowRect(w, &outer);
    EXPECT_EQ(client.right, 375);
    EXPECT_EQ(client.bottom, 200);
    const LONG style = GetWindowLongW(w, GWL_STYLE);
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), WS_CAPTION | WS_SYSMENU);
    EXPECT_EQ(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME), 0);
    // Growing the client rectangle by the window's actual styles gives the outer size to expect,
    // whatever widths the system uses for borders and caption.
    RECT expected{0, 0, 375, 200};
    AdjustWindowRectEx(&expected, DWORD(style), FALSE, DWORD(GetWindowLongW(w, GWL_EXSTYLE)));
    EXPECT_EQ(outer.right - outer.left, expected.right - expected.left);
    EXPECT_EQ(outer.bottom - outer.top, expected.bottom - expected.top);
    const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
    // One pixel is allowed for rounding: 643 spare pixels halve to 321 here, and a form placed at
    // 322 still passes.
    EXPECT_LE(std::abs(outer.left - (screenW - (outer.right - outer.left)) / 2), 1);
    EXPECT_LE(std::abs(outer.top - (screenH - (outer.bottom - outer.top)) / 2), 1);
    wchar_t caption[64];
    GetWindowTextW(w, caption, 64);
    EXPECT_STREQ(caption, L"About.");
    EXPECT_TRUE(SendMessageW(w, WM_GETICON, ICON_BIG, 0));
    EXPECT_TRUE(SendMessageW(w, WM_GETICON, ICON_SMALL, 0));
}

TEST_F(Win32FormTest, TheDialogsTextsAreInTheGothicFaceAskedForByNameAndShiftJis) {
    frmSET dialog;
    dialog.Show();
    Pump();
    struct Case {
        const wchar_t* kind;
        std::wstring text;
        int em, weight;
    } cases[] = {
        {L"Static", L"雪が降るスクリーンセーバー", 16, 700},
        {L"Static", L"少ない", 16, 400},
        {L"Static", L"By Vesk", 16, 700},
        {L"SnowsaverFrame", L"MODE", 15, 400},
        {L"Button", L"OK", 12, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::win32::Narrow(c.text));
        const ::HWND control = Child(Native(dialog), c.kind, c.text);
        ASSERT_TRUE(control);
        const ::HDC dc = GetDC(control);
        // Metrics are read from a device context, so the font the control reports is selected into
        // its own. The old font goes back before the context is released.
        const HGDIOBJ old = SelectObject(dc, HGDIOBJ(SendMessageW(control, WM_GETFONT, 0, 0)));
        wchar_t face[LF_FACESIZE];
        GetTextFaceW(dc, LF_FACESIZE, face);
        // The face as asked for; the family that draws it is the substitute's.
        EXPECT_STREQ(face, L"ＭＳ ゴシック");
        // The first call only asks for the size, as the names follow the structure in the same
        // buffer. It gives 0 for a font without outlines, which the assertion catches.
        std::vector<char> metrics(GetOutlineTextMetricsW(dc, 0, nullptr));
        ASSERT_FALSE(metrics.empty());
        auto* outline = reinterpret_cast<OUTLINETEXTMETRICW*>(metrics.data());
        GetOutlineTextMetricsW(dc, UINT(metrics.size()), outline);
        // otmpFamilyName is declared as a pointer but holds an offset in bytes from the start of
        // the structure, so it is added to the buffer's address.
        const auto* family = reinterpret_cast<const wchar_t*>(metrics.data() + std::size_t(outline->otmpFamilyName));
        EXPECT_STREQ(family, L"IPAGothic");
        EXPECT_EQ(GetTextCharset(dc), SHIFTJIS_CHARSET);
        TEXTMETRICW tm;
        GetTextMetricsW(dc, &tm);
        // The cell height includes the internal leading; without it the em is left. A cell of 18
        // with a leading of 2 would give 16.
        EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, c.em);
        EXPECT_EQ(tm.tmWeight, c.weight);
        SelectObject(dc, old);
        ReleaseDC(control, dc);
    }
}

TEST_F(Win32FormTest, TheSystemsAccessibilityNamesEachOptionButtonByItsPlaceOnTheScaleInOrder) {
    // COM has to stay initialised while the accessible objects are in use. The inner block
    // destroys the dialog before CoUninitialize.
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    {
        frmSET dialog;
        dialog.Show();
        Pump();
        LONG left = -1;
        for (const wchar_t* name : {L"1 雪が少ない", L"2", L"3", L"4", L"5 雪が多い"}) {
            SCOPED_TRACE(name);
            const ::HWND option = Child(Native(dialog), L"BUTTON", name);
            ASSERT_TRUE(option);
            RECT r;
            GetWindowRect(option, &r);
            EXPECT_GT(r.left, left);   // left to right, as on the screen
            left = r.left;
            IAccessible* accessible = nullptr;
            // Through the IID the compiler knows: the import library's comes out wrong.
            const HRESULT got = AccessibleObjectFromWindow(option, DWORD(OBJID_CLIENT), __uuidof(IAccessible),
                                                           reinterpret_cast<void**>(&accessible));
            ASSERT_EQ(got, S_OK) << std::hex << got;
            VARIANT self{};
            // CHILDID_SELF asks for the name of the button itself, not of an element within it.
            self.vt = VT_I4, self.lVal = CHILDID_SELF;
            // If no name comes back this stays null; the comparison then uses an empty text and
            // fails cleanly, and SysFreeString accepts null.
            BSTR said = nullptr;
            EXPECT_EQ(accessible->get_accName(self, &said), S_OK);
            EXPECT_STREQ(said ? said : L"", name);
            SysFreeString(said);
            accessible->Release();
        }
    }
    CoUninitialize();
}

TEST_F(Win32FormTest, TabArrowsEnterAndEscapeWorkAsOnTheClassicDialog) {
    // The stored mode selects the first of five options. Right then goes to 2, Left back to 1, and
    // the second Left wraps to 5, which is the mode OK writes at the end.
    std::ofstream(folder / "SnowMode.dat", std::ios::binary) << " 1 \r\n";
    frmSET dialog;
    dialog.Show();
    Pump();
    const ::HWND ok = Child(Native(dialog), L"Button", L"OK");
    EXPECT_EQ(GetFocus(), ok) << "the focus starts on OK";
    Key(VK_ESCAPE);
    EXPECT_FALSE(endStatus) << "Escape does nothing";
    EXPECT_TRUE(dialog.Visible());
    Key(VK_TAB);
    const ::HWND option = GetFocus();
    EXPECT_NE(option, ok);
    EXPECT_EQ(SendMessageW(option, BM_GETCHECK, 0, 0), BST_CHECKED) << "Tab reaches the group at its selection";
    Key(VK_RETURN);
    EXPECT_FALSE(endStatus) << "Enter presses only OK";
    Key(VK_RIGHT);
    EXPECT_NE(GetFocus(), option);
    Key(VK_LEFT);
    EXPECT_EQ(GetFocus(), option);
    Key(VK_LEFT);   // round to the last
    Key(VK_TAB);
    EXPECT_EQ(GetFocus(), ok) << "Tab leaves the group for OK";
    Key(VK_RETURN);
    EXPECT_EQ(endStatus, 0);
    EXPECT_EQ(ModeFileBytes(), " 5 \r\n");
}

TEST_F(Win32FormTest, TheSaverIsATopmostPopupOverTheVirtualScreenAndEndsOnTheRightInput) {
    struct Case {
        const char* what;
        std::vector<std::pair<UINT, LPARAM>> input;   // sent in order
        bool ends;
    } cases[] = {
        {"a key up", {{WM_KEYDOWN, 0}, {WM_KEYUP, 0}}, true},
        {"repeated key downs alone", {{WM_KEYDOWN, 0}, {WM_KEYDOWN, 0}, {WM_KEYDOWN, 0}}, false},
        {"a left button up", {{WM_LBUTTONUP, MAKELPARAM(5, 5)}}, true},
        {"a right button up", {{WM_RBUTTONUP, MAKELPARAM(5, 5)}}, true},
        {"a middle button up", {{WM_MBUTTONUP, MAKELPARAM(5, 5)}}, true},
        {"moves at one place", {{WM_MOUSEMOVE, MAKELPARAM(7, 9)}, {WM_MOUSEMOVE, MAKELPARAM(7, 9)},
                                {WM_MOUSEMOVE, MAKELPARAM(7, 9)}, {WM_MOUSEMOVE, MAKELPARAM(7, 9)}}, false},
        {"two moves", {{WM_MOUSEMOVE, MAKELPARAM(1, 2)}, {WM_MOUSEMOVE, MAKELPARAM(3, 4)}}, false},
        {"the third move", {{WM_MOUSEMOVE, MAKELPARAM(1, 2)}, {WM_MOUSEMOVE, MAKELPARAM(3, 4)},
                            {WM_MOUSEMOVE, MAKELPARAM(5, 6)}}, true},
    };
    // Not const, because the loop puts two more moves in front of the case's own input.
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An earlier case may have ended the program, so each one starts with a new saver and no
        // recorded end.
        platform::testing::Revive();
        endStatus.reset();
        frmSCR saver;
        saver.Show();
        // Until the move that comes with the window has come.
        Pump(300);
        const ::HWND w = Native(saver);
        EXPECT_EQ(GetWindowLongW(w, GWL_STYLE) & WS_POPUP, WS_POPUP);
        EXPECT_TRUE(GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_TOPMOST);
        RECT r;
        GetWindowRect(w, &r);
        EXPECT_EQ(r.left, GetSystemMetrics(SM_XVIRTUALSCREEN));
        EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXVIRTUALSCREEN));
        EXPECT_EQ(r.bottom - r.top, GetSystemMetrics(SM_CYVIRTUALSCREEN));
        // The system sends a move as the window appears, at the pointer's place; two more at one
        // place start the count afresh, as the move detector's same-place rule means them to.
        endStatus.reset();
        const std::pair<UINT, LPARAM> still{WM_MOUSEMOVE, MAKELPARAM(20, 20)};
        // Key and button cases get these moves too. "the third move" thus sends five in all and
        // must end the saver; "two moves" sends the same without the last and must not.
        c.input.insert(c.input.begin(), {still, still});
        for (auto [message, position] : c.input) {
            // Key messages carry the key in wParam; for the mouse it is 0, no button or modifier
            // held. Pumping after each message has it handled before the next is posted.
            PostMessageW(w, message, message == WM_KEYDOWN || message == WM_KEYUP ? 'A' : 0, position);
            Pump(20);
        }
        EXPECT_EQ(endStatus.has_value(), c.ends);
    }
}

TEST_F(Win32FormTest, TheSaverEndsWhenAnotherProgramsWindowTakesTheActivation) {
    frmSCR saver;
    saver.Show();
    Pump(300);
    // Showing the saver must not end it by itself, or the end seen later would prove nothing about
    // activation.
    ASSERT_FALSE(endStatus);
    // A window of another thread, as another program's would be, brought to the front.
    std::thread other([] {
        const ::HWND w = CreateWindowExW(0, L"STATIC", L"other", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr,
                                         nullptr, GetModuleHandleW(nullptr), nullptr);
        SetForegroundWindow(w);
        // For at least half a second the thread answers its window's messages, so that the change
        // of activation can complete.
        for (int i = 0; i < 50; ++i) {
            MSG m;
            while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
            Sleep(10);
        }
        // Only the thread that made a window can destroy it.
        DestroyWindow(w);
    });
    // The saver learns of the lost activation only while this thread pumps. It waits for about a
    // second at least, and stops as soon as the end is recorded.
    for (int i = 0; i < 40 && !endStatus; ++i) Pump(25);
    // A std::thread destroyed while still joinable would terminate the process.
    other.join();
    EXPECT_EQ(endStatus, 0);
}

TEST_F(Win32FormTest, TheSaverCoversTheVirtualScreenAgainWhenTheDisplayChanges) {
    frmSCR saver;
    saver.Show();
    Pump(300);
    const ::HWND w = Native(saver);
    // Moved off its place first, so that covering the screen again is a visible change.
    SetWindowPos(w, nullptr, 10, 10, 100, 100, SWP_NOZORDER | SWP_NOACTIVATE);
    // SendMessageW returns after the form has handled the message, so no pump is needed before
    // reading the rectangle.
    SendMessageW(w, WM_DISPLAYCHANGE, 32, MAKELPARAM(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)));
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, GetSystemMetrics(SM_XVIRTUALSCREEN));
    EXPECT_EQ(r.top, GetSystemMetrics(SM_YVIRTUALSCREEN));
    EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXVIRTUALSCREEN));
    EXPECT_EQ(r.bottom - r.top, GetSystemMetrics(SM_CYVIRTUALSCREEN));
}

TEST_F(Win32FormTest, TheCursorIsOverAnImageOnlyInsideItOnTheScreen) {
    struct Host : platform::Form {
        Host() : Form({.Name = "frmHOST", .Caption = "host", .BorderStyle = platform::vbFixedSingle,
                       .ScaleMode = platform::vbPixels, .Left = 1500, .Top = 1500,
                       .ClientWidth = 3000, .ClientHeight = 3000}) {}
        // The base Form is built before this member, so it can already serve as the parent.
        platform::PictureBox picIMAGE{*this, {.Name = "picIMAGE", .Left = 40, .Top = 30, .Width = 50, .Height = 20,
                                              .ScaleMode = platform::vbPixels}};
    } host;
    host.Show();
    Pump();
    POINT origin{0, 0};
    // The cases are in client pixels and the pointer in screen pixels; this origin joins them
    // wherever the window and its frame lie.
    ClientToScreen(Native(host), &origin);
    // The picture spans 40 to 90 across and 30 to 50 down. Both ends are outside: 41 and 89 count
    // as over, 40 and 90 do not. Over is -1, as True is in Visual Basic.
    struct Case {
        int x, y;
        int16_t over;
    } cases[] = {{60, 40, -1}, {41, 31, -1}, {89, 49, -1}, {40, 40, 0}, {90, 40, 0}, {60, 30, 0}, {60, 50, 0}, {5, 5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        SetCursorPos(origin.x + c.x, origin.y + c.y);
        Pump(30);
        EXPECT_EQ(modSPRITE::IsCursorOverImage(host, host.picIMAGE), c.over);
    }
}

TEST_F(Win32FormTest, AClickOnAPictureBoxReachesTheFormAtItsPlaceOnTheForm) {
    struct Host : platform::Form {
        Host() : Form({.Name = "frmHOST", .Caption = "host", .ScaleMode = platform::vbPixels}) {}
        platform::PictureBox picIMAGE{*this, {.Name = "picIMAGE", .Left = 40, .Top = 30, .Width = 50, .Height = 20,
                                              .BorderStyle = platform::vbFixedSingle}};
        std::vector<std::pair<float, float>> ups;
        // Every release is kept, so comparing the whole list also shows that the click arrived
        // just once.
        void Form_MouseUp(int, int, float x, float y) override { ups.emplace_back(x, y); }
    } host;
    host.Show();
    Pump();
    const ::HWND picture = GetWindow(Native(host), GW_CHILD);
    ASSERT_TRUE(picture);
    // The place is relative to the picture's client area. The form should see 40 + 2 + 5 = 47
    // across and 30 + 2 + 6 = 38 down.
    PostMessageW(picture, WM_LBUTTONUP, 0, MAKELPARAM(5, 6));
    Pump(50);
    // Inside the picture's sunken edge of two pixels.
    EXPECT_EQ(host.ups, (std::vector<std::pair<float, float>>{{47, 38}}));
}

// A press and a release of the left button where the pointer is, as the mouse sends them.
void ClickAt(POINT screen) {
    // The button events carry no place of their own, so the pointer has to be there before they
    // are sent.
    SetCursorPos(screen.x, screen.y);
    INPUT input[2]{};
    input[0].type = input[1].type = INPUT_MOUSE;
    input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    // Sent in one call, the press and release cannot have other input slipped between them.
    SendInput(2, input, sizeof(INPUT));
}

TEST_F(Win32FormTest, EachControlFiresWhatItsClickFires) {
    for (const ClickCase& c : ClickCases) {
        SCOPED_TRACE(c.control);
        // A new form per case leaves in fired only what this one click caused.
        ClickForm form;
        form.Show();
        Pump();
        const platform::Control& control = form.Controls<platform::Control>(c.control);
        POINT at{int(control.Left()) + ClickX, int(control.Top() + control.Height() / 2)};
        // An option button's place is relative to Frame1, so the frame's own place is added to get
        // one on the form.
        if (std::string_view(c.control).starts_with("opt")) at.x += int(form.Frame1.Left()), at.y += int(form.Frame1.Top());
        ClientToScreen(Native(form), &at);
        ClickAt(at);
        Pump(100);
        EXPECT_EQ(form.fired, c.fired);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Google Test goes first because it takes its own flags out of argc and argv; the application
    // sees what is left, and lives until the tests have run.
    testing::InitGoogleTest(&argc, argv);
    platform::Application app(argc, argv);
    return RUN_ALL_TESTS();
}

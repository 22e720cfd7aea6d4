// A form's window on Windows: its messages go to the form core, and it shows the form's retained
// drawing by GDI fills of what changed.
#include <algorithm>
#include <charconv>

#include "platform/error.h"
#include "platform/program.h"
#include "platform/xpm.h"
#include "platform/win32/formwindow.h"

namespace platform::win32 {

namespace {

constexpr UINT PresentMessage = WM_APP + 1;
// HWND_BOTTOM: the macro names the platform's own HWND here.
const ::HWND Bottom = reinterpret_cast<::HWND>(1);

int ShiftState() {
    return (GetKeyState(VK_SHIFT) < 0 ? vbShiftMask : 0) | (GetKeyState(VK_CONTROL) < 0 ? vbCtrlMask : 0) |
           (GetKeyState(VK_MENU) < 0 ? vbAltMask : 0);
}

int ButtonState(WPARAM keys) {
    return (keys & MK_LBUTTON ? vbLeftButton : 0) | (keys & MK_RBUTTON ? vbRightButton : 0) |
           (keys & MK_MBUTTON ? vbMiddleButton : 0);
}

bool WhollyTransparent(const PointerImage& image) {
    return std::all_of(image.Pixels.begin(), image.Pixels.end(), [](Colour c) { return c == TransparentPixel; });
}

DWORD StyleFor(const FormDesign& d) {
    if (d.BorderStyle == vbBSNone) return WS_POPUP | WS_CLIPCHILDREN;
    DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    if (d.MinButton) style |= WS_MINIMIZEBOX;
    if (d.MaxButton) style |= WS_MAXIMIZEBOX;
    if (d.BorderStyle == vbSizable) style |= WS_THICKFRAME;
    return style;
}

DWORD ExtendedStyleFor(const FormDesign& d) { return d.ShowInTaskbar ? WS_EX_APPWINDOW | WS_EX_CONTROLPARENT : WS_EX_TOOLWINDOW; }

void Fill(::HDC dc, const Rect& r, HBRUSH brush) {
    const RECT rect{r.x, r.y, r.x + r.w, r.y + r.h};
    FillRect(dc, &rect, brush);
}

// Screen Saver Settings starts the settings as "/c:" and the decimal handle of its own window. The
// forms are then that window's, modal to it as a dialog is: they cannot fall behind it, and a second
// press of its Settings button cannot reach the one copy the program allows. Any other text after
// "/c", or a handle that names no window, leaves them on their own.
::HWND AppletWindow() {
    const std::string text = platform::Command();
    if (text.size() < 4 || text[0] != '/' || (text[1] != 'c' && text[1] != 'C') || text[2] != ':') return nullptr;
    std::uintptr_t handle = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data() + 3, end, handle);
    if (error != std::errc() || at != end || !handle) return nullptr;
    const auto window = reinterpret_cast<::HWND>(handle);
    return IsWindow(window) ? window : nullptr;
}

std::vector<FormWindow*>& Windows() {
    static std::vector<FormWindow*> windows;
    return windows;
}

}  // namespace

FormWindow::FormWindow(const native::WindowParts& parts)
    : design(parts.design), events(parts.events), drawing(parts.drawing), drawn(parts.drawn), back(design.BackColor) {
    const FormDesign& d = design;
    const Rect client = parts.client;
    if (d.BackColor) brush = CreateSolidBrush(*d.BackColor);
    font = MakeFont(d.Font);
    if (d.MousePointer == vbCustom) {
        hidesPointer = WhollyTransparent(d.MouseIcon);
        if (!hidesPointer) cursor = HCURSOR(MakeIcon(d.MouseIcon, false));
    }
    const DWORD style = StyleFor(d), extended = ExtendedStyleFor(d);
    RECT outer{0, 0, client.w, client.h};
    AdjustWindowRectEx(&outer, style, FALSE, extended);
    owner = AppletWindow();
    CreateWindowExW(extended, FormClass, Wide(d.Caption).c_str(), style, client.x, client.y, outer.right - outer.left,
                    outer.bottom - outer.top, owner, nullptr, GetModuleHandleW(nullptr), this);
    if (!hwnd) throw Error("cannot make the window " + d.Name + ": " + SystemMessage(GetLastError()));
    if (d.Icon.Large) {
        largeIcon = MakeIcon(ReadXpm(d.Icon.Large), true);
        smallIcon = d.Icon.Small ? MakeIcon(ReadXpm(d.Icon.Small), true) : nullptr;
        SendMessageW(hwnd, WM_SETICON, ICON_BIG, LPARAM(largeIcon));
        if (smallIcon) SendMessageW(hwnd, WM_SETICON, ICON_SMALL, LPARAM(smallIcon));
    }
    Windows().push_back(this);
}

FormWindow::~FormWindow() {
    std::erase(Windows(), this);
    HidePointer(false);
    // Before the window goes, so that the system gives the activation back to the owner.
    Release();
    // No message reaches this object while it goes.
    if (hwnd) SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0), DestroyWindow(hwnd);
    if (largeIcon) DestroyIcon(largeIcon);
    if (smallIcon) DestroyIcon(smallIcon);
    if (cursor) DestroyCursor(cursor);
    for (auto& [colour, b] : fillBrushes) DeleteObject(b);
    if (font) DeleteObject(font);
    if (brush) DeleteObject(brush);
}

FormWindow* FormWindow::Of(::HWND root) {
    for (FormWindow* w : Windows())
        if (w->hwnd == root) return w;
    return nullptr;
}

Rect FormWindow::Outer() const {
    RECT r;
    GetWindowRect(hwnd, &r);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

void FormWindow::Place(const Rect& outer) {
    int x = outer.x, y = outer.y;
    // The saver's form placed over the whole desktop from its origin covers every monitor: the
    // desktop's origin lies left of or above the primary monitor's when a monitor lies there.
    const bool coversScreen = x == 0 && y == 0 && outer.w == GetSystemMetrics(SM_CXVIRTUALSCREEN) &&
                              outer.h == GetSystemMetrics(SM_CYVIRTUALSCREEN);
    isSaver = design.ScreenSaver && coversScreen;
    if (isSaver) x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
    ::SetWindowPos(hwnd, nullptr, x, y, outer.w, outer.h, SWP_NOZORDER | SWP_NOACTIVATE);
}

void FormWindow::SetPos(int x, int y, int cx, int cy, bool moves, bool sizes) {
    ::SetWindowPos(hwnd, nullptr, x, y, cx, cy, SWP_NOZORDER | (moves ? 0 : SWP_NOMOVE) | (sizes ? 0 : SWP_NOSIZE));
}

native::Size FormWindow::Client() const {
    RECT client;
    GetClientRect(hwnd, &client);
    return {client.right, client.bottom};
}

void FormWindow::Show(std::span<native::Child* const> tabOrder) {
    // The tab order is the system's order of siblings.
    for (native::Child* child : tabOrder)
        ::SetWindowPos(static_cast<Control*>(child)->hwnd, Bottom, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    dialogKeys = std::any_of(tabOrder.begin(), tabOrder.end(), [](native::Child* c) { return c->TakesFocus(); });
    if (owner && !ownerDisabled) EnableWindow(owner, FALSE), ownerDisabled = true;
    ShowWindow(hwnd, SW_SHOW);
    SetForegroundWindow(hwnd);
    HidePointer(true);
}

void FormWindow::Hide() {
    Release();
    ShowWindow(hwnd, SW_HIDE);
    HidePointer(false);
}

void FormWindow::Release() {
    if (ownerDisabled) EnableWindow(owner, TRUE), ownerDisabled = false;
}

void FormWindow::ReleaseAll() {
    for (FormWindow* w : Windows()) w->Release();
}

void FormWindow::State(int s) { ShowWindow(hwnd, s == vbMinimized ? SW_MINIMIZE : s == vbMaximized ? SW_MAXIMIZE : SW_RESTORE); }

void FormWindow::StayOnTop() {
    // The platform's HWND_TOPMOST is the system's value; the name is a macro here.
    ::SetWindowPos(hwnd, reinterpret_cast<::HWND>(-1), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // As on X11, the window on top takes the keyboard, so that every key reaches it.
    if (IsWindowVisible(hwnd)) SetForegroundWindow(hwnd), SetFocus(hwnd);
}

// What was drawn in a handler shows once the handler has returned, in one piece.
void FormWindow::PresentSoon() {
    if (presentPosted) return;
    presentPosted = true;
    PostMessageW(hwnd, PresentMessage, 0, 0);
}

void FormWindow::Present(::HDC dc) {
    if (!drawing.Pending()) return;
    // GDI's own fills, a brush a colour.
    struct Sink : ChangeSink {
        FormWindow& window;
        ::HDC dc;
        Sink(FormWindow& window, ::HDC dc) : window(window), dc(dc) {}
        void Fill(std::span<const Rect> boxes, COLORREF colour, bool) override {
            const HBRUSH brush = window.Brush(colour);
            for (const Rect& r : boxes) win32::Fill(dc, r, brush);
        }
        void Put(const Rect& r, const Surface& pixels) override { win32::Put(dc, pixels, r); }
    } sink(*this, dc);
    drawing.ShowChange(sink);
}

HBRUSH FormWindow::Brush(COLORREF colour) {
    for (auto& [c, b] : fillBrushes)
        if (c == colour) return b;
    return fillBrushes.emplace_back(colour, CreateSolidBrush(colour)).second;
}

void FormWindow::HidePointer(bool hide) {
    if (!hidesPointer || hide == pointerHidden) return;
    ShowCursor(hide ? FALSE : TRUE);
    pointerHidden = hide;
}

LRESULT CALLBACK FormWindow::Procedure(::HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* window = static_cast<FormWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        window->hwnd = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, LONG_PTR(window));
    }
    auto* window = reinterpret_cast<FormWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!window || message == WM_NCDESTROY) {
        if (window) SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    return window->Handle(message, wParam, lParam);
}

LRESULT FormWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    const double x = short(LOWORD(lParam)), y = short(HIWORD(lParam));
    switch (message) {
    case WM_ERASEBKGND:
        // The drawing covers it all; else the back colour.
        if (!drawn) {
            RECT client;
            GetClientRect(hwnd, &client);
            FillRect(::HDC(wParam), &client, BackBrush());
        }
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        const ::HDC dc = BeginPaint(hwnd, &paint);
        if (drawn) {
            // The window was exposed or is new: what it showed is gone.
            drawing.Invalidate();
            Present(dc);
        }
        EndPaint(hwnd, &paint);
        return 0;
    }
    case PresentMessage:
        presentPosted = false;
        if (IsWindowVisible(hwnd)) {
            const ::HDC dc = GetDC(hwnd);
            Present(dc);
            ReleaseDC(hwnd, dc);
        }
        return 0;
    case WM_SIZE: events.Resized({LOWORD(lParam), HIWORD(lParam)}); break;
    case WM_SETCURSOR:
        if (LOWORD(lParam) == HTCLIENT && design.MousePointer == vbCustom) {
            SetCursor(cursor);
            return TRUE;
        }
        break;
    case WM_KEYDOWN: events.Key(true, int(wParam), ShiftState()); return 0;
    case WM_KEYUP: events.Key(false, int(wParam), ShiftState()); return 0;
    case WM_SYSKEYDOWN: events.Key(true, int(wParam), ShiftState()); break;   // Alt+F4 and the system menu stay the system's
    case WM_SYSKEYUP: events.Key(false, int(wParam), ShiftState()); break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: {
        const int button = message == WM_LBUTTONUP ? vbLeftButton : message == WM_RBUTTONUP ? vbRightButton : vbMiddleButton;
        events.MouseUp(button, ShiftState(), x, y);
        return 0;
    }
    case WM_MOUSEMOVE: events.MouseMove(ButtonState(wParam), ShiftState(), x, y); return 0;
    case WM_CLOSE: events.CloseAsked(); return 0;
    case WM_ACTIVATEAPP:
        // As the system's savers end: a program that takes the keys from it would work unseen.
        if (isSaver && !wParam) events.CloseAsked();
        break;
    case WM_SYSCOMMAND:
        if (isSaver && (wParam & 0xFFF0) == SC_SCREENSAVE) return 0;   // not another over this one
        break;
    case WM_DISPLAYCHANGE:
        if (isSaver)
            ::SetWindowPos(hwnd, nullptr, GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                           GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN),
                           SWP_NOZORDER | SWP_NOACTIVATE);
        break;
    case WM_NEXTDLGCTL: {
        // What IsDialogMessage asks of Tab; a dialog's own procedure would do it.
        const ::HWND next = LOWORD(lParam) ? ::HWND(wParam) : GetNextDlgTabItem(hwnd, GetFocus(), wParam != 0);
        if (next) SetFocus(next);
        return 0;
    }
    case WM_COMMAND: Command(wParam, lParam); return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: return Control::ColourFor(::HWND(lParam), ::HDC(wParam), BackBrush());
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void FormWindow::Command(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    // IsDialogMessage turns Enter into IDOK: it presses the push button that has the focus, and
    // nothing else does. Escape, IDCANCEL, does nothing.
    if (id == IDOK || id == IDCANCEL) {
        const ::HWND focus = GetFocus();
        if (id == IDOK && focus && IsChild(hwnd, focus))
            if (Control* c = Control::Of(focus); c && c->kind == native::Kind::CommandButton)
                SendMessageW(focus, BM_CLICK, 0, 0);
        return;
    }
    if (HIWORD(wParam) != BN_CLICKED || !lParam) return;
    if (Control* c = Control::Of(::HWND(lParam)); c && (c->kind == native::Kind::CommandButton || c->kind == native::Kind::OptionButton))
        c->events.Clicked();
}

bool FormWindow::PreTranslate(MSG& message) {
    const ::HWND root = message.hwnd ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
    FormWindow* window = root ? Of(root) : nullptr;
    if (!window) return false;
    const bool down = message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN;
    const bool up = message.message == WM_KEYUP || message.message == WM_SYSKEYUP;
    // Key preview: the form sees its controls' keys before they do.
    if ((down || up) && message.hwnd != root && window->design.KeyPreview)
        window->events.Key(down, int(message.wParam), ShiftState());
    if (message.message == WM_KEYDOWN && Control::MovesInGroup(message.hwnd, message.wParam)) return true;
    // Only a form whose controls take the focus gets the dialog keys: for any other window
    // IsDialogMessage would eat Escape and the arrows.
    return window->dialogKeys && IsDialogMessageW(root, &message);
}

bool PreTranslate(MSG& message) { return FormWindow::PreTranslate(message); }

void RegisterClasses() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    auto add = [&](const wchar_t* name, WNDPROC procedure) {
        WNDCLASSEXW c{};
        c.cbSize = sizeof c;
        c.lpfnWndProc = procedure;
        c.hInstance = instance;
        c.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        c.lpszClassName = name;
        RegisterClassExW(&c);
    };
    add(FormClass, &FormWindow::Procedure);
    add(FrameClass, &FrameProcedure);
    add(PictureClass, &PictureProcedure);
}

}  // namespace platform::win32

namespace platform::native {
std::unique_ptr<Window> MakeWindow(const WindowParts& parts) { return std::make_unique<win32::FormWindow>(parts); }
}  // namespace platform::native

// Controls and timers on Windows: the system's static and button controls, a frame and a picture
// box of the backend's own classes, and one-shot system timers.
#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/error.h"
#include "platform/program.h"
#include "platform/win32/formwindow.h"

namespace platform::win32 {

HFONT MakeFont(const StdFont& f) {
    const int em = int(std::lround(f.Size * 1440.0 / Screen::TwipsPerPixelY() / 72.0));
    return CreateFontW(-em, 0, 0, 0, f.Weight, FALSE, FALSE, FALSE, BYTE(f.Charset), OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, Wide(f.Name).c_str());
}

namespace {

// A picture as a top-down 32-bit bitmap: its rows are the surface's, byte for byte.
BITMAPINFO Header(int width, int rows) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -rows;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

std::wstring WindowText(::HWND hwnd) {
    std::wstring text(std::size_t(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(std::size_t(GetWindowTextW(hwnd, text.data(), int(text.size()))));
    return text;
}

}  // namespace

// The source rows are counted from the block's first row, with a header as tall as the block: the
// system counts its source y from the bottom.
void Put(::HDC dc, const Surface& s, const Rect& r) {
    const BITMAPINFO info = Header(s.Width(), r.h);
    SetDIBitsToDevice(dc, r.x, r.y, DWORD(r.w), DWORD(r.h), r.x, 0, 0, UINT(r.h), s.Row(r.y), &info, DIB_RGB_COLORS);
}

// A pixel of TransparentPixel shows what lies below.
HICON MakeIcon(const PointerImage& image, bool icon) {
    if (image.Width <= 0 || image.Height <= 0) return nullptr;
    std::vector<uint32_t> colour(image.Pixels.size());
    const std::size_t stride = std::size_t((image.Width + 15) / 16 * 2);
    std::vector<uint8_t> mask(stride * std::size_t(image.Height), 0);
    for (int y = 0; y < image.Height; ++y)
        for (int x = 0; x < image.Width; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(image.Width) + std::size_t(x);
            const Colour c = image.Pixels[i];
            if (c == TransparentPixel) mask[std::size_t(y) * stride + std::size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
            else colour[i] = Surface::FromColour(c);
        }
    const BITMAPINFO info = Header(image.Width, image.Height);
    void* bits = nullptr;
    const HBITMAP colourBitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!colourBitmap) return nullptr;
    std::copy(colour.begin(), colour.end(), static_cast<uint32_t*>(bits));
    const HBITMAP maskBitmap = CreateBitmap(image.Width, image.Height, 1, 1, mask.data());
    ICONINFO parts{icon, 0, 0, maskBitmap, colourBitmap};
    const HICON made = CreateIconIndirect(&parts);
    DeleteObject(colourBitmap);
    DeleteObject(maskBitmap);
    return made;
}

Control::~Control() {
    // No message reaches this object while it goes.
    if (hwnd) SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0), DestroyWindow(hwnd);
    if (font) DeleteObject(font);
    if (brush) DeleteObject(brush);
}

Rect Control::Placement() const {
    RECT r;
    GetWindowRect(hwnd, &r);
    MapWindowPoints(nullptr, GetParent(hwnd), reinterpret_cast<POINT*>(&r), 2);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

native::Size Control::Client() const {
    RECT client;
    GetClientRect(hwnd, &client);
    return {client.right, client.bottom};
}

std::string Control::Text() const { return Narrow(WindowText(hwnd)); }

native::Size Control::FitsText() const {
    const std::wstring text = WindowText(hwnd);
    const ::HDC dc = GetDC(hwnd);
    const HGDIOBJ old = SelectObject(dc, HGDIOBJ(SendMessageW(hwnd, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    // The text's advance, and one em of height: the classic gothic faces are drawn on the em box.
    RECT frame{0, 0, size.cx, metrics.tmHeight - metrics.tmInternalLeading};
    AdjustWindowRectEx(&frame, DWORD(GetWindowLongPtrW(hwnd, GWL_STYLE)), FALSE, DWORD(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)));
    return {frame.right - frame.left, frame.bottom - frame.top};
}

bool Control::IsOption(::HWND hwnd) {
    const Control* c = Of(hwnd);
    return c && c->kind == native::Kind::OptionButton;
}

namespace {

// Tab reaches a group at its selected button; the arrow keys move within the group.
void SyncTabStops(::HWND container) {
    for (::HWND c = GetWindow(container, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (!Control::IsOption(c)) continue;
        const LONG_PTR style = GetWindowLongPtrW(c, GWL_STYLE);
        const bool on = SendMessageW(c, BM_GETCHECK, 0, 0) == BST_CHECKED;
        SetWindowLongPtrW(c, GWL_STYLE, on ? style | WS_TABSTOP : style & ~LONG_PTR(WS_TABSTOP));
    }
}

}  // namespace

void Control::Checked(bool on) {
    const ::HWND parent = GetParent(hwnd);
    for (::HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (IsOption(c) && (c == hwnd || on)) SendMessageW(c, BM_SETCHECK, c == hwnd && on ? BST_CHECKED : BST_UNCHECKED, 0);
    SyncTabStops(parent);
}

LRESULT Control::ColourFor(::HWND child, ::HDC dc, HBRUSH fallback) {
    const Control* control = Of(child);
    if (!control) return LRESULT(fallback);
    if (control->fore) SetTextColor(dc, *control->fore);
    SetBkMode(dc, TRANSPARENT);
    return LRESULT(control->brush ? control->brush : fallback);
}

// In tab order, round at the ends, selecting the one they reach. The dialog manager would stop at
// the labels that lie between them in that order.
bool Control::MovesInGroup(::HWND focus, WPARAM key) {
    if ((key != VK_LEFT && key != VK_UP && key != VK_RIGHT && key != VK_DOWN) || !IsOption(focus)) return false;
    std::vector<::HWND> group;
    for (::HWND c = GetWindow(GetParent(focus), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (IsOption(c) && IsWindowVisible(c) && IsWindowEnabled(c)) group.push_back(c);
    const auto at = std::find(group.begin(), group.end(), focus);
    if (at == group.end()) return false;
    const std::size_t n = group.size(), i = std::size_t(at - group.begin());
    const ::HWND next = group[(key == VK_LEFT || key == VK_UP) ? (i + n - 1) % n : (i + 1) % n];
    SetFocus(next);
    SendMessageW(next, BM_CLICK, 0, 0);
    return true;
}

namespace {

// A picture box or a frame takes no mouse event of its own: it goes on to the form, in the form's
// coordinates, as the form would get it over a bare spot.
bool ForwardsMouse(::HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_MOUSEMOVE && message != WM_LBUTTONUP && message != WM_RBUTTONUP && message != WM_MBUTTONUP)
        return false;
    const ::HWND form = GetAncestor(hwnd, GA_ROOT);
    POINT p{short(LOWORD(lParam)), short(HIWORD(lParam))};
    MapWindowPoints(hwnd, form, &p, 1);
    SendMessageW(form, message, wParam, MAKELPARAM(p.x, p.y));
    return true;
}

FormWindow& FormOf(::HWND hwnd) { return *FormWindow::Of(GetAncestor(hwnd, GA_ROOT)); }

void PaintFrame(::HWND hwnd, const Control& n) {
    FormWindow& form = FormOf(hwnd);
    PAINTSTRUCT paint;
    const ::HDC dc = BeginPaint(hwnd, &paint);
    RECT client;
    GetClientRect(hwnd, &client);
    const HBRUSH back = n.brush ? n.brush : form.BackBrush();
    FillRect(dc, &client, back);
    const HGDIOBJ old = SelectObject(dc, n.font ? n.font : form.font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    RECT edge{0, metrics.tmHeight / 2, client.right, client.bottom};
    DrawEdge(dc, &edge, EDGE_ETCHED, BF_RECT);
    if (const std::wstring text = WindowText(hwnd); !text.empty()) {
        SIZE size{};
        GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
        RECT caption{8, 0, 8 + size.cx + 4, metrics.tmHeight};
        FillRect(dc, &caption, back);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, n.fore ? *n.fore : GetSysColor(COLOR_BTNTEXT));
        DrawTextW(dc, text.c_str(), int(text.size()), &caption, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    SelectObject(dc, old);
    EndPaint(hwnd, &paint);
}

}  // namespace

// A classic frame: an etched edge whose top runs through the middle of the caption. Its controls'
// commands and colours go on to the form.
LRESULT CALLBACK FrameProcedure(::HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const Control* n = Control::Of(hwnd);
    if (!n) return DefWindowProcW(hwnd, message, wParam, lParam);
    if (ForwardsMouse(hwnd, message, wParam, lParam)) return 0;
    switch (message) {
    case WM_COMMAND:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: return SendMessageW(GetParent(hwnd), message, wParam, lParam);
    case WM_ERASEBKGND: return 1;
    case WM_SETFONT: return 0;   // its own font, or else the form's
    case WM_GETFONT: return LRESULT(n->font ? n->font : FormOf(hwnd).font);
    case WM_PAINT: PaintFrame(hwnd, *n); return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Shows a surface, inside a sunken edge when the picture box has a border.
LRESULT CALLBACK PictureProcedure(::HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const Control* n = Control::Of(hwnd);
    if (!n) return DefWindowProcW(hwnd, message, wParam, lParam);
    if (ForwardsMouse(hwnd, message, wParam, lParam)) return 0;
    switch (message) {
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        const ::HDC dc = BeginPaint(hwnd, &paint);
        const Surface& surface = *n->events.ShownSurface();
        if (surface.Width() > 0 && surface.Height() > 0) Put(dc, surface, {0, 0, surface.Width(), surface.Height()});
        EndPaint(hwnd, &paint);
        return 0;
    }
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

namespace {

struct Made {
    const wchar_t* kind;
    DWORD style, extended;
};

Made ClassFor(native::Kind kind, const ControlDesign& design, ::HWND container) {
    const DWORD edge = design.BorderStyle == vbFixedSingle ? WS_EX_CLIENTEDGE : 0;
    switch (kind) {
    case native::Kind::Label: {
        const DWORD align = design.Alignment == vbCenter ? SS_CENTER : design.Alignment == vbRightJustify ? SS_RIGHT : SS_LEFT;
        // A fixed single border on a label is the classic sunken edge.
        return {L"STATIC", SS_NOPREFIX | align | WS_GROUP, edge};
    }
    case native::Kind::CommandButton: return {L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 0};
    case native::Kind::Frame: return {FrameClass, WS_CLIPCHILDREN | WS_GROUP, WS_EX_CONTROLPARENT};
    case native::Kind::OptionButton: {
        // The first option button of a container starts its group.
        bool first = true;
        for (::HWND c = GetWindow(container, GW_CHILD); c && first; c = GetWindow(c, GW_HWNDNEXT)) first = !Control::IsOption(c);
        return {L"BUTTON", DWORD(BS_AUTORADIOBUTTON | (first ? WS_GROUP : 0)), 0};
    }
    case native::Kind::PictureBox: return {PictureClass, 0, edge};
    }
    return {};
}

// Fires once per Arm, at whichever comes first: the loop's wait, on the deadline as given, or a
// timer procedure, which modal loops (a message box, a window being moved) call too, rounded up to
// whole milliseconds and on Windows to the system's 15.625 ms clock.
class OneShot : public native::OneShot {
public:
    using Clock = std::chrono::steady_clock;
    OneShot(std::function<void()> fired, ::HWND window) : fired(std::move(fired)), window(window) { Live().push_back(this); }
    ~OneShot() override {
        Stop();
        std::erase(Live(), this);
    }
    void Arm(std::chrono::nanoseconds wait) override {
        due = Clock::now() + wait;
        const auto whole = std::chrono::ceil<std::chrono::milliseconds>(wait);
        id = SetTimer(window, window ? UINT_PTR(this) : id, UINT(whole.count()), &Fire);
    }
    void Stop() override {
        due.reset();
        if (id) KillTimer(window, id), id = 0;
    }

    static std::optional<std::chrono::nanoseconds> UntilNext(Clock::time_point now) {
        std::optional<std::chrono::nanoseconds> first;
        for (const OneShot* shot : Live())
            if (shot->due) first = std::min(first.value_or(*shot->due - now), *shot->due - now);
        if (first) first = std::max<std::chrono::nanoseconds>(*first, std::chrono::nanoseconds(0));
        return first;
    }
    static void FireDue(Clock::time_point now) {
        std::vector<OneShot*> dueNow;
        for (OneShot* shot : Live())
            if (shot->due && *shot->due <= now) dueNow.push_back(shot);
        // A handler may stop or delete the others; one armed again for now waits for the next round.
        for (OneShot* shot : dueNow)
            if (std::ranges::find(Live(), shot) != Live().end() && shot->due && *shot->due <= now) {
                shot->Stop();
                shot->fired();
            }
    }

private:
    static void CALLBACK Fire(::HWND window, UINT, UINT_PTR id, DWORD) {
        for (OneShot* shot : Live())
            if (shot->window == window && shot->id == id) {
                shot->Stop();
                return shot->fired();
            }
    }
    static std::vector<OneShot*>& Live() {
        static std::vector<OneShot*> live;
        return live;
    }
    std::function<void()> fired;
    ::HWND window;
    UINT_PTR id = 0;
    std::optional<Clock::time_point> due;
};

}  // namespace

std::optional<std::chrono::nanoseconds> UntilNextTimer() { return OneShot::UntilNext(OneShot::Clock::now()); }

void FireDueTimers() { OneShot::FireDue(OneShot::Clock::now()); }

}  // namespace platform::win32

namespace platform::native {

std::unique_ptr<Child> MakeChild(Kind kind, const ControlDesign& design, Window& form, Child* parent,
                                 ChildEvents& events) {
    auto& window = static_cast<win32::FormWindow&>(form);
    const ::HWND container = parent ? static_cast<win32::Control*>(parent)->hwnd : window.hwnd;
    const win32::Made made = win32::ClassFor(kind, design, container);
    auto control = std::make_unique<win32::Control>(kind, events);
    // Without a caption a button's name goes in its window text, which the system's accessibility
    // reads; the window's region then leaves only the circle to be seen.
    const bool named = kind == Kind::OptionButton && design.Caption.empty() && !design.AccessibleName.empty();
    const std::string& text = named ? design.AccessibleName : design.Caption;
    control->hwnd = CreateWindowExW(made.extended, made.kind, win32::Wide(text).c_str(),
                                    WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | made.style, 0, 0, 0, 0, container,
                                    reinterpret_cast<HMENU>(INT_PTR(window.nextId++)), GetModuleHandleW(nullptr), nullptr);
    if (!control->hwnd) throw Error("cannot make a control: " + win32::SystemMessage(GetLastError()));
    if (named) {
        // The 13-pixel circle and a margin, at the screen's scale.
        const int circle = int(std::lround(15 * 15.0 / Screen::TwipsPerPixelX()));
        SetWindowRgn(control->hwnd, CreateRectRgn(0, 0, circle, 1 << 15), FALSE);
    }
    SetWindowLongPtrW(control->hwnd, GWLP_USERDATA, LONG_PTR(control.get()));
    if (design.Font) control->font = win32::MakeFont(*design.Font);
    SendMessageW(control->hwnd, WM_SETFONT, WPARAM(control->font ? control->font : window.font), FALSE);
    control->back = design.BackColor, control->fore = design.ForeColor;
    if (design.BackColor) control->brush = CreateSolidBrush(*design.BackColor);
    return control;
}

std::unique_ptr<OneShot> MakeTimer(std::function<void()> fired, Window* window) {
    return std::make_unique<win32::OneShot>(std::move(fired), window ? static_cast<win32::FormWindow*>(window)->hwnd : nullptr);
}

}  // namespace platform::native

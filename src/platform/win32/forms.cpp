/*
 * Puts forms, controls and timers on Win32 windows. A window's GWLP_USERDATA leads from its handle
 * to a Native object; the form's procedure uses it to turn messages into the form's handlers, run
 * through internal::Dispatch, while frames and picture boxes pass mouse moves and releases up to
 * the form. Drawing on a form goes into a RetainedDrawing, and one posted message later brings the
 * change to the screen. Forms register in Program().forms, and controls and timers in their form,
 * so a form must exist before them. Show loads a form, starts its timers and sets the tab order;
 * Unload stops the timers and hides the window, which is destroyed with the object.
 */
#include "platform/forms.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/deadline.h"
#include "platform/error.h"
#include "platform/internal.h"
#include "platform/retained.h"
#include "platform/xpm.h"
#include "platform/win32/system.h"

namespace platform {

// What stands behind a window. It owns the window, the font and the brush; its address, kept in
// the window's GWLP_USERDATA, is how procedures and walks over sibling windows get back from a
// handle to the control.
struct Native {
    ::HWND hwnd = nullptr;
    HFONT font = nullptr;     // its own, or null where it uses the form's
    HBRUSH brush = nullptr;   // its back colour's, where it has one of its own
    // Empty where the design names no colour; painting then falls back on the system's or the
    // container's colours.
    std::optional<Colour> back, fore;
    Control* owner = nullptr;   // null for a form
    virtual ~Native() {
        // No message reaches this object while it goes.
        if (hwnd) SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0), DestroyWindow(hwnd);
        // Deleted after the window, which may have been given this font by WM_SETFONT and could
        // still paint with it.
        if (font) DeleteObject(font);
        if (brush) DeleteObject(brush);
    }
};

namespace {

// Messages from WM_APP up are left to applications, so this one cannot clash with a system
// message.
constexpr UINT PresentMessage = WM_APP + 1;
// HWND_BOTTOM: the macro names the platform's own HWND here.
const ::HWND Bottom = reinterpret_cast<::HWND>(1);

// With 15 twips to a pixel, 1000 twips make 66.67 and give 67. An exact half goes to the even
// neighbour under the default rounding mode, so 2.5 gives 2.
int ToPixels(double units, double unitsPerPixel) { return int(std::nearbyint(units / unitsPerPixel)); }

// The ScaleMode setters assign the result of this call, so a bad mode throws before the old one is
// overwritten.
int CheckedScale(int mode) {
    if (mode != vbTwips && mode != vbPixels) throw Error("invalid ScaleMode " + std::to_string(mode));
    return mode;
}
double UnitsPerPixelX(int mode) { return mode == vbTwips ? Screen::TwipsPerPixelX() : 1.0; }
double UnitsPerPixelY(int mode) { return mode == vbTwips ? Screen::TwipsPerPixelY() : 1.0; }

// The face is asked for by name and character set; the system's font substitutes stand in for it.
HFONT MakeFont(const StdFont& f) {
    // Points to pixels by way of twips: 1440 twips or 72 points make an inch. Size 9 at 15 twips a
    // pixel is 9 * 1440 / 15 / 72 = 12 pixels.
    const int em = int(std::lround(f.Size * 1440.0 / Screen::TwipsPerPixelY() / 72.0));
    // The minus sign asks for a font by the height of its em; a positive height would mean the
    // whole cell, internal leading included, and give smaller letters.
    return CreateFontW(-em, 0, 0, 0, f.Weight, FALSE, FALSE, FALSE, BYTE(f.Charset), OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, win32::Wide(f.Name).c_str());
}

// A negative result has the high bit set, which means the key is down. GetKeyState answers for the
// moment of the message being handled, not for the instant of the call.
int ShiftState() {
    return (GetKeyState(VK_SHIFT) < 0 ? vbShiftMask : 0) | (GetKeyState(VK_CONTROL) < 0 ? vbCtrlMask : 0) |
           (GetKeyState(VK_MENU) < 0 ? vbAltMask : 0);
}

// Gives the buttons held during a move, which can be several at once; a release instead reports
// the one button let go.
int ButtonState(WPARAM keys) {
    return (keys & MK_LBUTTON ? vbLeftButton : 0) | (keys & MK_RBUTTON ? vbRightButton : 0) |
           (keys & MK_MBUTTON ? vbMiddleButton : 0);
}

// A picture as a top-down 32-bit bitmap: its rows are the surface's, byte for byte.
BITMAPINFO Header(int width, int rows) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height tells GDI that the first row in memory is the top one.
    info.bmiHeader.biHeight = -rows;
    info.bmiHeader.biPlanes = 1;
    // At 32 bits a pixel a row is a whole number of DWORDs whatever its width, so rows follow each
    // other without padding.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// Copies a block of the surface to the device. The source rows are counted from the block's first
// row, with a header as tall as the block: the system counts its source y from the bottom.
void Put(::HDC dc, const Surface& s, const Rect& r) {
    const BITMAPINFO info = Header(s.Width(), r.h);
    // The header keeps the surface's full width, which gives the right step from row to row, so x
    // still counts from the surface's left edge while y starts again at 0. A block at x 5, y 40
    // and 10 rows high is read from the pointer to row 40, at source point (5, 0) of a 10-row
    // bitmap.
    SetDIBitsToDevice(dc, r.x, r.y, DWORD(r.w), DWORD(r.h), r.x, 0, 0, UINT(r.h), s.Row(r.y), &info, DIB_RGB_COLORS);
}

// A system icon or cursor from an image; a pixel of TransparentPixel shows what lies below.
HICON MakeIcon(const PointerImage& image, bool icon) {
    // An empty image yields no icon, and the caller is left with a null handle.
    if (image.Width <= 0 || image.Height <= 0) return nullptr;
    // Starts as black throughout. The loop below indexes by Width and Height, so Pixels must hold
    // Width * Height entries.
    std::vector<uint32_t> colour(image.Pixels.size());
    // CreateBitmap wants the rows of a one-bit mask padded to 16 bits: a width of 17 takes (17 +
    // 15) / 16 * 2 = 4 bytes a row. A zero bit means opaque.
    std::vector<uint8_t> mask(std::size_t((image.Width + 15) / 16 * 2) * std::size_t(image.Height), 0);
    const std::size_t stride = std::size_t((image.Width + 15) / 16 * 2);
    for (int y = 0; y < image.Height; ++y)
        for (int x = 0; x < image.Width; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(image.Width) + std::size_t(x);
            const Colour c = image.Pixels[i];
            // The leftmost pixel is the highest bit of its byte: x = 10 sets 0x80 >> 2 = 0x20 in
            // byte 1. The colour stays black there, because a set mask bit leaves the screen as it
            // is only where the colour is zero.
            if (c == TransparentPixel) mask[std::size_t(y) * stride + std::size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
            else colour[i] = Surface::FromColour(c);
        }
    const BITMAPINFO info = Header(image.Width, image.Height);
    void* bits = nullptr;
    const HBITMAP colourBitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!colourBitmap) return nullptr;
    std::copy(colour.begin(), colour.end(), static_cast<uint32_t*>(bits));
    const HBITMAP maskBitmap = CreateBitmap(image.Width, image.Height, 1, 1, mask.data());
    // The zeros are the hot spot, which puts a cursor's point at its top left corner; for an icon
    // the system ignores them.
    ICONINFO parts{icon, 0, 0, maskBitmap, colourBitmap};
    const HICON made = CreateIconIndirect(&parts);
    // CreateIconIndirect copies both bitmaps, so they remain ours to delete whether or not it
    // succeeded.
    DeleteObject(colourBitmap);
    DeleteObject(maskBitmap);
    return made;
}

// An image without pixels counts as transparent too, since all_of holds for an empty range.
bool WhollyTransparent(const PointerImage& image) {
    return std::all_of(image.Pixels.begin(), image.Pixels.end(), [](Colour c) { return c == TransparentPixel; });
}

Native& NativeOfWindow(::HWND hwnd) { return *reinterpret_cast<Native*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)); }

}  // namespace

// The native window of a form: its messages go to the form's handlers, and it shows the form's
// retained drawing by GDI fills of what changed.
class FormWindow : public Native {
public:
    // Makes no window yet. The Form constructor first fills in the brush, font and cursor, then
    // creates the window with this object as its parameter.
    explicit FormWindow(Form& form) : form(form) {}
    ~FormWindow() override {
        // Gives back the ShowCursor count this form may still hold; otherwise the pointer would
        // stay hidden for the program's other windows.
        HidePointer(false);
        // Done here and not left to the base, so that the window goes before the icons, cursor and
        // brushes freed below. The null hwnd then keeps the base from destroying it a second time.
        if (hwnd) SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0), DestroyWindow(hwnd), hwnd = nullptr;
        if (largeIcon) DestroyIcon(largeIcon);
        if (smallIcon) DestroyIcon(smallIcon);
        if (cursor) DestroyCursor(cursor);
        for (auto& [colour, brush] : fillBrushes) DeleteObject(brush);
    }

    Form& form;
    RetainedDrawing drawing;
    bool drawn = false;   // whether the form ever drew; until then the window shows its back colour
    bool presentPosted = false;
    bool dialogKeys = false;   // whether the form has controls that take the focus, decided at Show
    // Set when the design's pointer image is wholly transparent; the pointer is then hidden by
    // count instead of being given an empty cursor.
    bool hidesPointer = false;
    // Whether this form currently holds one count of ShowCursor.
    bool pointerHidden = false;
    // Owned here: WM_SETICON lends the window the handles, and the destructor frees them.
    HICON largeIcon = nullptr, smallIcon = nullptr;
    HCURSOR cursor = nullptr;
    int nextId = 100;   // below it, IsDialogMessage's IDOK and IDCANCEL

    COLORREF BackColour() const { return back ? *back : GetSysColor(COLOR_BTNFACE); }
    // The system's brush is not ours to delete, so it is returned on demand and not stored in
    // brush, which the destructor frees.
    HBRUSH BackBrush() const { return brush ? brush : GetSysColorBrush(COLOR_BTNFACE); }

    // Cls and Circle come through here. The drawing takes the client size first, so it fits the
    // window even before a WM_SIZE has been handled, and from now on WM_ERASEBKGND leaves the
    // pixels alone.
    RetainedDrawing& Canvas() {
        drawn = true;
        RECT client;
        GetClientRect(hwnd, &client);
        drawing.Resize(client.right, client.bottom);
        return drawing;
    }

    // What was drawn in a handler shows once the handler has returned, in one piece.
    void Drawn() {
        // One message in the queue is enough: ten circles drawn in one handler are shown by a
        // single Present.
        if (presentPosted) return;
        presentPosted = true;
        PostMessageW(hwnd, PresentMessage, 0, 0);
    }

    // Brings the window up to date in a fixed order: back colour, then coloured fills, then blocks
    // copied from the pixel surface. Later steps cover earlier ones, so changing the order would
    // change the picture.
    void Present(::HDC dc) {
        if (!drawing.Pending()) return;
        const RetainedDrawing::Change change = drawing.TakeChange();
        const HBRUSH backBrush = Brush(change.back);
        if (change.whole) {
            const RECT all{0, 0, change.width, change.height};
            FillRect(dc, &all, backBrush);
        }
        for (const Rect& r : change.clear) Fill(dc, r, backBrush);
        for (const ColourRect& f : change.fills) Fill(dc, f.rect, Brush(f.colour));
        if (!change.puts.empty()) {
            const Surface& pixels = drawing.Pixels();
            for (const Rect& r : change.puts) Put(dc, pixels, r);
        }
    }

    // ShowCursor moves a counter, not a switch: two hides need two shows. The test keeps a form to
    // at most one count, so repeated calls in the same direction do nothing.
    void HidePointer(bool hide) {
        if (!hidesPointer || hide == pointerHidden) return;
        ShowCursor(hide ? FALSE : TRUE);
        pointerHidden = hide;
    }

    static LRESULT CALLBACK Procedure(::HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static bool PreTranslate(MSG& message);

private:
    static void Fill(::HDC dc, const Rect& r, HBRUSH brush) {
        // The right and bottom edges of a RECT lie outside it: x 10 with width 5 gives 10 to 15
        // and fills pixels 10 to 14.
        const RECT rect{r.x, r.y, r.x + r.w, r.y + r.h};
        FillRect(dc, &rect, brush);
    }
    // Kept per colour: a drawing uses a few colours, tick after tick.
    HBRUSH Brush(COLORREF colour) {
        for (auto& [c, b] : fillBrushes)
            if (c == colour) return b;
        // Made at the colour's first use and kept until the destructor, so callers must not delete
        // what they get.
        return fillBrushes.emplace_back(colour, CreateSolidBrush(colour)).second;
    }

    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    // A key held down repeats its message, so Form_KeyDown can run many times before one
    // Form_KeyUp.
    void Key(bool down, WPARAM code) {
        const int keyCode = int(code), shift = ShiftState();
        if (down) internal::Dispatch([&] { form.Form_KeyDown(keyCode, shift); });
        else internal::Dispatch([&] { form.Form_KeyUp(keyCode, shift); });
    }
    void Command(WPARAM wParam, LPARAM lParam);
    void Tick(UINT_PTR id);

    std::vector<std::pair<COLORREF, HBRUSH>> fillBrushes;
};

namespace {

// Looks through the registered forms instead of reading the window's user data, because a
// message's root window may belong to something else, such as a message box. The result is then
// null, as it is for a form whose constructor has not finished.
FormWindow* FormOf(::HWND hwnd) {
    for (Form* form : internal::Program().forms)
        if (form->NativeOf().hwnd == hwnd) return static_cast<FormWindow*>(&form->NativeOf());
    return nullptr;
}

// A control's colours, asked for by its container as it paints it.
LRESULT ControlColour(::HWND child, ::HDC dc, HBRUSH fallback) {
    Native* control = reinterpret_cast<Native*>(GetWindowLongPtrW(child, GWLP_USERDATA));
    // No object is attached while the control is being created or after its Native has begun to
    // go.
    if (!control) return LRESULT(fallback);
    if (control->fore) SetTextColor(dc, *control->fore);
    // Without this the text would stand on a box of the device's own background colour, over the
    // brush returned below.
    SetBkMode(dc, TRANSPARENT);
    return LRESULT(control->brush ? control->brush : fallback);
}

}  // namespace

// Joins a Deadline, which knows when the next tick is due, to a Win32 timer on the form's window,
// which wakes the program for it.
struct Timer::Clock {
    Clock(Form& form, int interval) : form(form), deadline(std::chrono::milliseconds(interval)) {}
    Form& form;
    Deadline deadline;
    // The object's own address tells the timers of a window apart. It comes back as the wParam of
    // WM_TIMER, where Tick compares it.
    UINT_PTR Id() const { return UINT_PTR(this); }
    ::HWND Window() const { return form.NativeOf().hwnd; }
    // A one-shot timer re-armed each tick against the deadline: a plain periodic timer would run at
    // the system's own rate (15 or 16 ms), not 64 a second. Modal loops dispatch it too.
    void Arm() { SetTimer(Window(), Id(), UINT(deadline.Wait(Deadline::Clock::now()).count()), nullptr); }
    void Start() {
        // A timer that is disabled in the design arrives here with an interval of 0 ms.
        if (!deadline.Ticks()) return;
        // The deadline has to start first, as Arm works out its wait from it.
        deadline.Start(Deadline::Clock::now());
        Arm();
    }
    void Stop() { KillTimer(Window(), Id()); }
};

LRESULT CALLBACK FormWindow::Procedure(::HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // This message carries the object given to CreateWindowExW. Attaching it here, and not after
    // that call returns, lets Handle serve the later messages of the creation itself; those that
    // come even earlier find null and take the default.
    if (message == WM_NCCREATE) {
        auto* window = static_cast<FormWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        window->hwnd = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, LONG_PTR(window));
    }
    auto* window = reinterpret_cast<FormWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!window || message == WM_NCDESTROY) {
        // The last message a window gets, so the link to the object is cut here.
        if (window) SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    return window->Handle(message, wParam, lParam);
}

LRESULT FormWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    const float ux = float(form.UnitsPerPixelX()), uy = float(form.UnitsPerPixelY());
    // The cast to short keeps the sign for points left of or above the client area: a low word of
    // 0xFFFB is -5, not 65531, and at 15 twips a pixel gives -75.
    const float x = float(short(LOWORD(lParam))) * ux, y = float(short(HIWORD(lParam))) * uy;
    switch (message) {
    case WM_ERASEBKGND:
        // The drawing covers it all; else the back colour.
        if (!drawn) {
            RECT client;
            GetClientRect(hwnd, &client);
            FillRect(::HDC(wParam), &client, BackBrush());
        }
        // Reports the background as done, so the system does not clear the window before the
        // drawing arrives, which would flicker.
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        // BeginPaint is called even when nothing was drawn, because it marks the window as valid;
        // without it WM_PAINT would keep coming.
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
        // Cleared before presenting, so that later drawing posts a new message.
        presentPosted = false;
        // A hidden window leaves the change pending in the drawing, and the WM_PAINT that follows
        // its showing puts it on the screen.
        if (IsWindowVisible(hwnd)) {
            const ::HDC dc = GetDC(hwnd);
            Present(dc);
            ReleaseDC(hwnd, dc);
        }
        return 0;
    case WM_SIZE:
        // Before the first drawing there is nothing to resize; Canvas takes the size then.
        if (drawn) drawing.Resize(LOWORD(lParam), HIWORD(lParam)), Drawn();
        break;
    case WM_SETCURSOR:
        // Limited to the client area, so the borders keep their sizing arrows. A child window's
        // default procedure asks its parent first, so the form's cursor appears over controls as
        // well.
        if (LOWORD(lParam) == HTCLIENT && form.design.MousePointer == vbCustom) {
            SetCursor(cursor);
            return TRUE;
        }
        break;
    case WM_KEYDOWN: Key(true, wParam); return 0;
    case WM_KEYUP: Key(false, wParam); return 0;
    case WM_SYSKEYDOWN: Key(true, wParam); break;   // Alt+F4 and the system menu stay the system's
    case WM_SYSKEYUP: Key(false, wParam); break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: {
        const int button = message == WM_LBUTTONUP ? vbLeftButton : message == WM_RBUTTONUP ? vbRightButton : vbMiddleButton;
        internal::Dispatch([&] { form.Form_MouseUp(button, ShiftState(), x, y); });
        return 0;
    }
    case WM_MOUSEMOVE:
        internal::Dispatch([&] { form.Form_MouseMove(ButtonState(wParam), ShiftState(), x, y); });
        return 0;
    case WM_CLOSE:
        // The close box and the system menu unload the form like any other unload; Unload decides.
        internal::Dispatch([&] { form.Unload(); });
        // The default procedure is kept away because it would destroy the window at once, even
        // where the form's handler cancels the unload.
        return 0;
    // A nonzero low word of lParam means wParam is the window to focus. Otherwise wParam is a
    // direction: zero for the next control, nonzero for the previous one.
    case WM_NEXTDLGCTL: {
        // What IsDialogMessage asks of Tab; a dialog's own procedure would do it.
        const ::HWND next = LOWORD(lParam) ? ::HWND(wParam) : GetNextDlgTabItem(hwnd, GetFocus(), wParam != 0);
        if (next) SetFocus(next);
        return 0;
    }
    case WM_TIMER: Tick(wParam); return 0;
    case WM_COMMAND: Command(wParam, lParam); return 0;
    // lParam names the control itself even when a frame has passed the message up, so a control in
    // a frame falls back on the form's brush, not the frame's.
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: return ControlColour(::HWND(lParam), ::HDC(wParam), BackBrush());
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void FormWindow::Tick(UINT_PTR id) {
    for (Timer* timer : form.timers) {
        Timer::Clock& clock = *timer->clock;
        if (clock.Id() != id) continue;
        // Stopped while its handler runs, so that a modal loop opened there, such as a message
        // box, does not start the same handler again.
        clock.Stop();
        internal::Dispatch([timer] { if (timer->OnTimer) timer->OnTimer(); });
        // A tick that overran the period delays the next one instead of causing a burst.
        if (!internal::Program().ended && form.state != Form::State::Unloaded) {
            clock.deadline.Advance(Deadline::Clock::now());
            clock.Arm();
        }
        // The handler may have drawn into picture boxes; their windows are told here, once per
        // tick.
        internal::UpdateChangedPictures();
        // Leaves the loop at once: the handler may have made new timers, and adding to the list
        // makes the loop's position in it invalid.
        return;
    }
}


void FormWindow::Command(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    // IsDialogMessage turns Enter into IDOK: it presses the push button that has the focus, and
    // nothing else does. Escape, IDCANCEL, does nothing.
    if (id == IDOK || id == IDCANCEL) {
        const ::HWND focus = GetFocus();
        // IsChild looks at any depth, so a button inside a frame counts too.
        if (id == IDOK && focus && IsChild(hwnd, focus))
            if (Native* n = &NativeOfWindow(focus); n && dynamic_cast<CommandButton*>(n->owner))
                SendMessageW(focus, BM_CLICK, 0, 0);
        return;
    }
    // With a zero lParam the command comes from a menu or an accelerator and has no control behind
    // it.
    if (HIWORD(wParam) != BN_CLICKED || !lParam) return;
    Native* n = &NativeOfWindow(::HWND(lParam));
    if (!n || !n->owner) return;
    if (auto* button = dynamic_cast<CommandButton*>(n->owner))
        internal::Dispatch([button] { if (button->OnClick) button->OnClick(); });
    else if (auto* option = dynamic_cast<OptionButton*>(n->owner)) {
        // The system's own radio logic stops at the next WS_GROUP control, and labels carry that
        // style. Value(true) clears the others across the whole container and moves the tab stop,
        // before OnClick can ask for the state.
        option->Value(true);
        internal::Dispatch([option] { if (option->OnClick) option->OnClick(); });
    }
}

namespace {
bool IsOption(::HWND hwnd);

// The arrow keys move among the option buttons of one container, in tab order, round at the ends,
// and select the one they reach. The dialog manager would stop at the labels that lie between them
// in that order.
bool MovesInGroup(::HWND focus, WPARAM key) {
    if ((key != VK_LEFT && key != VK_UP && key != VK_RIGHT && key != VK_DOWN) || !IsOption(focus)) return false;
    // Hidden and disabled options are left out, so the arrows pass over them. The sibling order
    // walked here is the tab order that Form::Show has laid down.
    std::vector<::HWND> group;
    for (::HWND c = GetWindow(GetParent(focus), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (IsOption(c) && IsWindowVisible(c) && IsWindowEnabled(c)) group.push_back(c);
    const auto at = std::find(group.begin(), group.end(), focus);
    if (at == group.end()) return false;
    const std::size_t n = group.size(), i = std::size_t(at - group.begin());
    // n is added before 1 is taken off because the index is unsigned. With three options, Left
    // from 0 gives (0 + 3 - 1) % 3 = 2, and Right from 2 gives 0.
    const ::HWND next = group[(key == VK_LEFT || key == VK_UP) ? (i + n - 1) % n : (i + 1) % n];
    SetFocus(next);
    // Takes the same way as a mouse click: the button sends BN_CLICKED, and Command selects the
    // option and runs its OnClick.
    SendMessageW(next, BM_CLICK, 0, 0);
    return true;
}
}  // namespace

// Sees a message before it is dispatched; true means it has been dealt with here and must go no
// further.
bool FormWindow::PreTranslate(MSG& message) {
    // A message posted to the thread has no window and is left alone.
    const ::HWND root = message.hwnd ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
    FormWindow* window = root ? FormOf(root) : nullptr;
    if (!window) return false;
    // Keys addressed to the form itself are left out of the preview below, since Handle reports
    // them; otherwise a handler would get them twice.
    const bool down = message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN;
    const bool up = message.message == WM_KEYUP || message.message == WM_SYSKEYUP;
    // Key preview: the form sees its controls' keys before they do.
    if ((down || up) && message.hwnd != root && window->form.design.KeyPreview) window->Key(down, message.wParam);
    if (message.message == WM_KEYDOWN && MovesInGroup(message.hwnd, message.wParam)) return true;
    // Only a form whose controls take the focus gets the dialog keys: for any other window
    // IsDialogMessage would eat Escape and the arrows.
    return window->dialogKeys && IsDialogMessageW(root, &message);
}

namespace win32 {
bool PreTranslate(MSG& message) { return FormWindow::PreTranslate(message); }
}  // namespace win32

// ---- Controls ----

namespace {

// Needs the container's window to exist already. The child starts with no size; Control's
// constructor gives it its place. Native is owned from the start, so a failure here frees it as
// the error leaves.
std::unique_ptr<Native> MakeChild(Container& container, std::unique_ptr<Native> native, const wchar_t* kind,
                                  const std::string& text, DWORD style, DWORD extended = 0) {
    auto& form = static_cast<FormWindow&>(container.OwnerForm().NativeOf());
    // Ids count up over the whole form, not per container, so controls in different frames do not
    // share one. For a child window the menu argument carries the id.
    native->hwnd = CreateWindowExW(extended, kind, win32::Wide(text).c_str(), WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style,
                                   0, 0, 0, 0, container.NativeOf().hwnd, reinterpret_cast<HMENU>(INT_PTR(form.nextId++)),
                                   GetModuleHandleW(nullptr), nullptr);
    if (!native->hwnd) throw Error("cannot make a control: " + win32::SystemMessage(GetLastError()));
    // Attached only after creation, so the procedures of frames and picture boxes must bear a null
    // pointer during the first messages.
    SetWindowLongPtrW(native->hwnd, GWLP_USERDATA, LONG_PTR(native.get()));
    return native;
}

std::unique_ptr<Native> MakeChild(Container& container, const wchar_t* kind, const std::string& text, DWORD style,
                                  DWORD extended = 0) {
    return MakeChild(container, std::make_unique<Native>(), kind, text, style, extended);
}

// The window must lie under a registered form, as the result of the search is used without a test.
FormWindow& FormWindowOf(::HWND hwnd) { return *FormOf(GetAncestor(hwnd, GA_ROOT)); }

// Where a control lies in its container, in pixels.
RECT Placement(::HWND hwnd) {
    RECT r;
    GetWindowRect(hwnd, &r);
    // The two points are the rectangle's corners; the conversion goes from the screen to the
    // parent's client area.
    MapWindowPoints(nullptr, GetParent(hwnd), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

bool IsOption(::HWND hwnd) {
    Native* n = reinterpret_cast<Native*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // False as well while the control is under construction: the owner is unset at first, and is
    // not an OptionButton until the base constructor has finished.
    return n && dynamic_cast<OptionButton*>(n->owner);
}

// Tab reaches a group at its selected button; the arrow keys move within the group.
void SyncTabStops(::HWND container) {
    for (::HWND c = GetWindow(container, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (!IsOption(c)) continue;
        const LONG_PTR style = GetWindowLongPtrW(c, GWL_STYLE);
        const bool on = SendMessageW(c, BM_GETCHECK, 0, 0) == BST_CHECKED;
        SetWindowLongPtrW(c, GWL_STYLE, on ? style | WS_TABSTOP : style & ~LONG_PTR(WS_TABSTOP));
    }
}

}  // namespace

Control::Control(Container& container, const ControlDesign& design, std::unique_ptr<Native> made, int index)
    : container(container), native(std::move(made)), name(design.Name), index(index), tabIndex(design.TabIndex) {
    // Set first, because the messages sent below can already lead back to this object.
    native->owner = this;
    const auto& form = static_cast<const FormWindow&>(container.OwnerForm().NativeOf());
    if (design.Font) native->font = MakeFont(*design.Font);
    // A control without a font of its own borrows the form's, which therefore has to outlive it.
    // FALSE skips a redraw, as the control is about to be moved anyway.
    SendMessageW(native->hwnd, WM_SETFONT, WPARAM(native->font ? native->font : form.font), FALSE);
    native->back = design.BackColor, native->fore = design.ForeColor;
    if (design.BackColor) native->brush = CreateSolidBrush(*design.BackColor);
    Move(design.Left, design.Top, design.Width, design.Height);
    // MakeChild creates windows as visible, so a control hidden by design is hidden afterwards.
    if (!design.Visible) ShowWindow(native->hwnd, SW_HIDE);
    // Kept in the form's list even when the container is a frame, so that Form::Show can order the
    // controls at every depth.
    container.OwnerForm().controls.push_back(this);
}

Control::~Control() {
    // Reached through the container, so a control must go before its container and form do.
    auto& controls = container.OwnerForm().controls;
    controls.erase(std::remove(controls.begin(), controls.end(), this), controls.end());
}

// Read back from whole pixels, in the form's units, so a value may differ from the one set: at 15
// twips a pixel, 100 goes to pixel 7 and reads as 105.
double Control::Left() const { return Placement(native->hwnd).left * container.OwnerForm().UnitsPerPixelX(); }
double Control::Top() const { return Placement(native->hwnd).top * container.OwnerForm().UnitsPerPixelY(); }
double Control::Width() const {
    const RECT r = Placement(native->hwnd);
    return (r.right - r.left) * container.OwnerForm().UnitsPerPixelX();
}
double Control::Height() const {
    const RECT r = Placement(native->hwnd);
    return (r.bottom - r.top) * container.OwnerForm().UnitsPerPixelY();
}

void Control::Move(double left, double top, double width, double height) {
    const Form& form = container.OwnerForm();
    const double ux = form.UnitsPerPixelX(), uy = form.UnitsPerPixelY();
    MoveWindow(native->hwnd, ToPixels(left, ux), ToPixels(top, uy), ToPixels(width, ux), ToPixels(height, uy), TRUE);
    // Lets a control follow its new size; a picture box resizes its surface here.
    Moved();
}

// Reads the control's own style bit. IsWindowVisible would also say no for a visible control on a
// form not yet shown.
bool Control::Visible() const { return GetWindowLongPtrW(native->hwnd, GWL_STYLE) & WS_VISIBLE; }
// SW_SHOWNA shows the control without activating it.
void Control::Visible(bool visible) { ShowWindow(native->hwnd, visible ? SW_SHOWNA : SW_HIDE); }

// The window is made within the base's initializer, since Control's constructor uses it at once.
// The text is fitted last, when font and place are set.
Label::Label(Container& container, const ControlDesign& design)
    : Control(container, design, [&] {
          const DWORD align = design.Alignment == vbCenter ? SS_CENTER : design.Alignment == vbRightJustify ? SS_RIGHT : SS_LEFT;
          // A fixed single border on a label is the classic sunken edge.
          return MakeChild(container, L"STATIC", design.Caption, SS_NOPREFIX | align | WS_GROUP,
                           design.BorderStyle == vbFixedSingle ? WS_EX_CLIENTEDGE : 0);
      }()),
      autoSize(design.AutoSize) {
    FitText();
}

void Label::FitText() {
    if (!autoSize) return;
    const ::HWND hwnd = native->hwnd;
    const std::wstring text = win32::Wide(Caption());
    const ::HDC dc = GetDC(hwnd);
    // A fresh device context holds the system's default font, so the label's must be selected or
    // the text would be measured in the wrong face.
    const HGDIOBJ old = SelectObject(dc, HGDIOBJ(SendMessageW(hwnd, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
    // The height below leaves out the internal leading: a cell of 16 pixels with 4 of leading
    // gives 12.
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    // The font is taken out before the context is released, since a font still selected somewhere
    // cannot be deleted.
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    // The text's advance, and one em of height: the classic gothic faces are drawn on the em box.
    RECT frame{0, 0, size.cx, metrics.tmHeight - metrics.tmInternalLeading};
    // Grows the text's box to a window size by adding the sunken edge where there is one; the
    // label's top left corner stays put.
    AdjustWindowRectEx(&frame, DWORD(GetWindowLongPtrW(hwnd, GWL_STYLE)), FALSE, DWORD(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)));
    ::SetWindowPos(hwnd, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

std::string Label::Caption() const {
    // One more than the length, for the terminating null that GetWindowTextW writes. The resize
    // then cuts to what was really copied.
    std::wstring text(std::size_t(GetWindowTextLengthW(native->hwnd)) + 1, L'\0');
    text.resize(std::size_t(GetWindowTextW(native->hwnd, text.data(), int(text.size()))));
    return win32::Narrow(text);
}

void Label::Caption(const std::string& text) {
    SetWindowTextW(native->hwnd, win32::Wide(text).c_str());
    FitText();
}

// WS_GROUP makes the button start a group, so it is not taken into one that comes before it in the
// tab order.
CommandButton::CommandButton(Container& container, const ControlDesign& design)
    : Control(container, design, MakeChild(container, L"BUTTON", design.Caption, BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP)) {}

namespace {

// A picture box or a frame takes no mouse event of its own: it goes on to the form, in the form's
// coordinates, as the form would get it over a bare spot.
bool ForwardsMouse(::HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_MOUSEMOVE && message != WM_LBUTTONUP && message != WM_RBUTTONUP && message != WM_MBUTTONUP)
        return false;
    const ::HWND form = GetAncestor(hwnd, GA_ROOT);
    // Signed, as in FormWindow::Handle, for points outside the window.
    POINT p{short(LOWORD(lParam)), short(HIWORD(lParam))};
    // A point at (5, 6) in a picture whose client area starts at (40, 30) of the form becomes (45,
    // 36). The step goes straight to the form, however many frames lie between.
    MapWindowPoints(hwnd, form, &p, 1);
    SendMessageW(form, message, wParam, MAKELPARAM(p.x, p.y));
    return true;
}

// A classic frame: an etched edge whose top runs through the middle of the caption. Its controls'
// commands and colours go on to the form.
LRESULT CALLBACK FrameProcedure(::HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Native* n = reinterpret_cast<Native*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!n) return DefWindowProcW(hwnd, message, wParam, lParam);
    if (ForwardsMouse(hwnd, message, wParam, lParam)) return 0;
    switch (message) {
    case WM_COMMAND:
    case WM_CTLCOLORSTATIC:
    // Goes up one parent at a time, so from nested frames a message climbs until the form handles
    // it.
    case WM_CTLCOLORBTN: return SendMessageW(GetParent(hwnd), message, wParam, lParam);
    // WM_PAINT fills the whole client area itself, so erasing first would just flicker.
    case WM_ERASEBKGND: return 1;
    case WM_SETFONT: return 0;   // its own font, or else the form's
    case WM_GETFONT: return LRESULT(n->font ? n->font : FormWindowOf(hwnd).font);
    case WM_PAINT: {
        FormWindow& form = FormWindowOf(hwnd);
        PAINTSTRUCT paint;
        const ::HDC dc = BeginPaint(hwnd, &paint);
        RECT client;
        GetClientRect(hwnd, &client);
        const HBRUSH back = n->brush ? n->brush : form.BackBrush();
        FillRect(dc, &client, back);
        const HGDIOBJ old = SelectObject(dc, n->font ? n->font : form.font);
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc, &metrics);
        // With letters 16 pixels high the edge starts at y = 8, level with the middle of the
        // caption.
        RECT edge{0, metrics.tmHeight / 2, client.right, client.bottom};
        DrawEdge(dc, &edge, EDGE_ETCHED, BF_RECT);
        std::wstring text(std::size_t(GetWindowTextLengthW(hwnd)) + 1, L'\0');
        text.resize(std::size_t(GetWindowTextW(hwnd, text.data(), int(text.size()))));
        if (!text.empty()) {
            SIZE size{};
            GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
            // The caption starts 8 pixels in and gets 4 pixels more than its text, 2 on either
            // side once centred: a text 50 wide takes 8 to 62. Filling this box cuts the gap in
            // the edge drawn before.
            RECT caption{8, 0, 8 + size.cx + 4, metrics.tmHeight};
            FillRect(dc, &caption, back);
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, n->fore ? *n->fore : GetSysColor(COLOR_BTNTEXT));
            DrawTextW(dc, text.c_str(), int(text.size()), &caption, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
        // Puts the old font back before EndPaint, so the context does not hold on to ours.
        SelectObject(dc, old);
        EndPaint(hwnd, &paint);
        return 0;
    }
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Shows a surface, inside a sunken edge when the picture box has a border.
struct PictureNative : Native {
    // Listed from here until the destructor, so that UpdateChangedPictures can find the pictures
    // without going through forms.
    PictureNative() { Shown().push_back(this); }
    ~PictureNative() override { std::erase(Shown(), this); }
    Surface surface;

    static std::vector<PictureNative*>& Shown() {
        static std::vector<PictureNative*> shown;
        return shown;
    }
    COLORREF BackColour() const { return back ? *back : GetSysColor(COLOR_BTNFACE); }
};

LRESULT CALLBACK PictureProcedure(::HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The pointer was stored as a Native*, so it has to be read back as that before the step down
    // to the derived type.
    auto* n = static_cast<PictureNative*>(reinterpret_cast<Native*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)));
    if (!n) return DefWindowProcW(hwnd, message, wParam, lParam);
    if (ForwardsMouse(hwnd, message, wParam, lParam)) return 0;
    switch (message) {
    // Erasing is left out because the surface has the size of the client area and covers it.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        const ::HDC dc = BeginPaint(hwnd, &paint);
        if (n->surface.Width() > 0 && n->surface.Height() > 0)
            Put(dc, n->surface, {0, 0, n->surface.Width(), n->surface.Height()});
        EndPaint(hwnd, &paint);
        return 0;
    }
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Valid for the Native of a PictureBox, whose constructor makes it as a PictureNative.
PictureNative& PictureOf(const std::unique_ptr<Native>& native) { return static_cast<PictureNative&>(*native); }

}  // namespace

// WS_EX_CONTROLPARENT lets Tab go into the frame and reach the controls there; WS_CLIPCHILDREN
// keeps the frame's fill from painting over them.
Frame::Frame(Container& container, const ControlDesign& design)
    : Control(container, design, MakeChild(container, win32::FrameClass, design.Caption, WS_CLIPCHILDREN | WS_GROUP,
                                           WS_EX_CONTROLPARENT)) {}

OptionButton::OptionButton(Container& container, const ControlDesign& design)
    : Control(container, design, [&] {
          // The first option button of a container starts its group.
          bool first = true;
          for (::HWND c = GetWindow(container.NativeOf().hwnd, GW_CHILD); c && first; c = GetWindow(c, GW_HWNDNEXT))
              first = !IsOption(c);
          // Gets no WS_TABSTOP here: SyncTabStops gives that to the selected button.
          return MakeChild(container, L"BUTTON", design.Caption, BS_AUTORADIOBUTTON | (first ? WS_GROUP : 0));
      }()) {}

bool OptionButton::Value() const { return SendMessageW(native->hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void OptionButton::Value(bool selected) {
    const ::HWND parent = GetParent(native->hwnd);
    // Selecting clears the other options of the same container, while deselecting touches this one
    // alone. BM_SETCHECK sends no click, so OnClick does not run.
    for (::HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (IsOption(c) && (c == native->hwnd || selected))
            SendMessageW(c, BM_SETCHECK, c == native->hwnd && selected ? BST_CHECKED : BST_UNCHECKED, 0);
    SyncTabStops(parent);
}

PictureBox::PictureBox(Container& container, const ControlDesign& design, int index)
    : Control(container, design,
              MakeChild(container, std::make_unique<PictureNative>(), win32::PictureClass, "", 0,
                        design.BorderStyle == vbFixedSingle ? WS_EX_CLIENTEDGE : 0),
              index),
      scaleMode(design.ScaleMode) {
    // Called again here because the call made from Control's constructor cannot reach this class,
    // which did not exist yet. Without it the surface would have no size to fill.
    Moved();
    Image().Fill(PictureOf(native).BackColour());
}

PictureBox::~PictureBox() = default;

Surface& PictureBox::Image() { return PictureOf(native).surface; }
HDC PictureBox::hdc() { return Image().hdc(); }

void PictureBox::Moved() {
    RECT client;
    GetClientRect(native->hwnd, &client);
    PictureNative& n = PictureOf(native);
    // Follows the client area, without the border, so that a surface pixel is a screen pixel.
    n.surface.Resize(client.right, client.bottom, n.BackColour());
}

void PictureBox::ScaleMode(int mode) { scaleMode = CheckedScale(mode); }
// In the picture's own scale mode, while its position and outer size are in the form's.
double PictureBox::ScaleWidth() const { return PictureOf(native).surface.Width() * UnitsPerPixelX(scaleMode); }
double PictureBox::ScaleHeight() const { return PictureOf(native).surface.Height() * UnitsPerPixelY(scaleMode); }

StdPicture PictureBox::Picture() const {
    const Surface& s = PictureOf(native).surface;
    StdPicture picture{s.Width(), s.Height(), {}};
    // The result is a copy made row by row, which later drawing on the surface does not touch.
    picture.Pixels.reserve(std::size_t(s.Width()) * std::size_t(s.Height()));
    for (int y = 0; y < s.Height(); ++y) picture.Pixels.insert(picture.Pixels.end(), s.Row(y), s.Row(y) + s.Width());
    return picture;
}

void PictureBox::Picture(const StdPicture& picture) {
    Surface& s = Image();
    s.Fill(PictureOf(native).BackColour());
    // Copies the part that fits, from the top left and without scaling. A picture of 100 by 80 in
    // a box of 60 by 90 gives 60 columns and 80 rows, and the last 10 rows keep the back colour.
    const int columns = std::min(s.Width(), picture.Width);
    for (int y = 0; y < std::min(s.Height(), picture.Height); ++y)
        std::copy_n(picture.Pixels.data() + std::size_t(y) * std::size_t(picture.Width), columns, s.Row(y));
}

// ---- Timer ----

Timer::Timer(Form& form, const TimerDesign& design)
    : clock(std::make_unique<Clock>(form, design.Enabled ? design.Interval : 0)) {
    // Nothing runs yet; Form::Show starts the clock when it loads the form.
    form.timers.push_back(this);
}

// Stopping needs the form's window handle, so a timer has to go before its form.
Timer::~Timer() { clock->Stop(); }

// ---- Form ----

namespace {

// A borderless form is a bare popup, so its minimize and maximize settings have no effect. Without
// WS_THICKFRAME the user cannot drag the edges to a new size.
DWORD StyleFor(const FormDesign& d) {
    if (d.BorderStyle == vbBSNone) return WS_POPUP | WS_CLIPCHILDREN;
    DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    if (d.MinButton) style |= WS_MINIMIZEBOX;
    if (d.MaxButton) style |= WS_MAXIMIZEBOX;
    if (d.BorderStyle == vbSizable) style |= WS_THICKFRAME;
    return style;
}

// A tool window stays out of the taskbar.
DWORD ExtendedStyleFor(const FormDesign& d) { return d.ShowInTaskbar ? WS_EX_APPWINDOW | WS_EX_CONTROLPARENT : WS_EX_TOOLWINDOW; }

}  // namespace

// Brush, font and cursor are set before the window is created, because messages already arrive
// during CreateWindowExW.
Form::Form(const FormDesign& d)
    : design(d), scaleMode(d.ScaleMode), native([this] {
          internal::StartToolkit();
          return std::make_unique<FormWindow>(*this);
      }()) {
    auto& w = static_cast<FormWindow&>(*native);
    w.back = d.BackColor;
    if (d.BackColor) w.brush = CreateSolidBrush(*d.BackColor);
    w.font = MakeFont(d.Font);
    if (d.MousePointer == vbCustom) {
        w.hidesPointer = WhollyTransparent(d.MouseIcon);
        if (!w.hidesPointer) w.cursor = HCURSOR(MakeIcon(d.MouseIcon, false));
    }
    const double tx = Screen::TwipsPerPixelX(), ty = Screen::TwipsPerPixelY();
    const DWORD style = StyleFor(d), extended = ExtendedStyleFor(d);
    // The design gives the client area in twips, whatever its ScaleMode: 4800 by 3600 at 15 a
    // pixel is 320 by 240. The frame is then added around it, which needs the same styles as the
    // creation below.
    RECT outer{0, 0, ToPixels(d.ClientWidth, tx), ToPixels(d.ClientHeight, ty)};
    AdjustWindowRectEx(&outer, style, FALSE, extended);
    // The last argument reaches FormWindow::Procedure, which fills in w.hwnd during this call.
    CreateWindowExW(extended, win32::FormClass, win32::Wide(d.Caption).c_str(), style, ToPixels(d.Left, tx),
                    ToPixels(d.Top, ty), outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr,
                    GetModuleHandleW(nullptr), &w);
    if (!w.hwnd) throw Error("cannot make the window " + d.Name + ": " + win32::SystemMessage(GetLastError()));
    if (d.Icon.Large) {
        w.largeIcon = MakeIcon(ReadXpm(d.Icon.Large), true);
        w.smallIcon = d.Icon.Small ? MakeIcon(ReadXpm(d.Icon.Small), true) : nullptr;
        SendMessageW(w.hwnd, WM_SETICON, ICON_BIG, LPARAM(w.largeIcon));
        if (w.smallIcon) SendMessageW(w.hwnd, WM_SETICON, ICON_SMALL, LPARAM(w.smallIcon));
    }
    // Comes last, so a constructor that throws leaves no dead entry in the list.
    internal::Program().forms.push_back(this);
}

Form::~Form() {
    auto& forms = internal::Program().forms;
    forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
}

void Form::Show() {
    // Shown from its own Load, the form waits for the Show that loads it: the screen sees it once,
    // where Load has put it, and not first at its design's place.
    if (state == State::Unloaded || state == State::Loading) return;
    if (state == State::NotLoaded) {
        state = State::Loading;
        // Started before Form_Load, so the time spent loading counts towards the first period.
        for (Timer* timer : timers) timer->clock->Start();
        Form_Load();
        // Form_Load may have ended the program; the window is then not shown at all.
        if (internal::Program().ended) return;
        state = State::Loaded;
    }
    auto& w = static_cast<FormWindow&>(*native);
    // Showing a visible form again changes neither the focus nor the order of its controls.
    if (IsWindowVisible(w.hwnd)) return;
    // The focus follows the tab indexes, the system's order of siblings, and starts at the lowest
    // one that can take it.
    std::vector<Control*> order(controls);
    // Stable, so controls with equal tab indexes stay in the order they were made.
    std::stable_sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->tabIndex < b->tabIndex; });
    // Sending the controls to the bottom one after another leaves the first on top: A, B, C end up
    // as A, B, C among their siblings.
    for (Control* control : order)
        ::SetWindowPos(control->native->hwnd, Bottom, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Both style bits are needed: a hidden control is passed over even if it is a tab stop.
    auto takesFocus = [](Control* c) {
        return (GetWindowLongPtrW(c->native->hwnd, GWL_STYLE) & (WS_TABSTOP | WS_VISIBLE)) == (WS_TABSTOP | WS_VISIBLE);
    };
    const auto first = std::find_if(order.begin(), order.end(), takesFocus);
    w.dialogKeys = first != order.end();
    ShowWindow(w.hwnd, SW_SHOW);
    SetForegroundWindow(w.hwnd);
    w.HidePointer(true);
    // Without a control to take it the form itself gets the focus, and keys come straight to its
    // handlers.
    SetFocus(w.dialogKeys ? (*first)->native->hwnd : w.hwnd);
}

void Form::Unload() {
    // Form_Unload runs neither for a form that was never loaded nor a second time for one that has
    // gone.
    if (state == State::NotLoaded || state == State::Unloaded) return;
    int cancel = 0;
    Form_Unload(cancel);
    // A nonzero cancel from the handler keeps the form as it was, with its timers still running.
    if (cancel || internal::Program().ended) return;
    // Set before the window is hidden, so that what runs from here on already sees the form as
    // gone. A later Show returns at once in this state.
    state = State::Unloaded;
    for (Timer* timer : timers) timer->clock->Stop();
    auto& w = static_cast<FormWindow&>(*native);
    ShowWindow(w.hwnd, SW_HIDE);
    w.HidePointer(false);
    // As on the classic desktop, the program ends when its last form has gone.
    const auto& forms = internal::Program().forms;
    if (std::none_of(forms.begin(), forms.end(), [](Form* f) { return f->state == State::Loaded; }))
        End();
}

bool Form::Visible() const { return IsWindowVisible(native->hwnd); }
// RDW_UPDATENOW paints the form and its controls within this call instead of waiting for the
// message loop.
void Form::Refresh() { RedrawWindow(native->hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN); }

namespace {
RECT Outer(::HWND hwnd) {
    RECT r;
    GetWindowRect(hwnd, &r);
    return r;
}
}  // namespace

// A form's place and outer size are in twips whatever its ScaleMode, which governs what lies
// inside it.
double Form::Left() const { return Outer(native->hwnd).left * Screen::TwipsPerPixelX(); }
double Form::Top() const { return Outer(native->hwnd).top * Screen::TwipsPerPixelY(); }
double Form::Width() const {
    const RECT r = Outer(native->hwnd);
    return (r.right - r.left) * Screen::TwipsPerPixelX();
}
double Form::Height() const {
    const RECT r = Outer(native->hwnd);
    return (r.bottom - r.top) * Screen::TwipsPerPixelY();
}

// The other three values come from whole pixels and round back to the same ones, so they stay as
// they are.
void Form::Left(double twips) { Move(twips, Top(), Width(), Height()); }
void Form::Top(double twips) { Move(Left(), twips, Width(), Height()); }

void Form::Move(double left, double top, double width, double height) {
    const double tx = Screen::TwipsPerPixelX(), ty = Screen::TwipsPerPixelY();
    // Rounded before the test below, which compares whole pixels with the size of the desktop.
    int x = ToPixels(left, tx), y = ToPixels(top, ty), cx = ToPixels(width, tx), cy = ToPixels(height, ty);
    // A borderless window without a taskbar entry placed over the whole desktop from its origin is
    // the screen saver's: the desktop's origin lies left of or above the primary monitor's when a
    // monitor lies there.
    const bool coversScreen = x == 0 && y == 0 && cx == GetSystemMetrics(SM_CXVIRTUALSCREEN) &&
                              cy == GetSystemMetrics(SM_CYVIRTUALSCREEN);
    // With a monitor 1920 pixels wide to the left of the primary one, the desktop starts at x =
    // -1920, and a window asked for at 0 goes there to cover both.
    if (design.BorderStyle == vbBSNone && !design.ShowInTaskbar && coversScreen)
        x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
    ::SetWindowPos(native->hwnd, nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

int Form::WindowState() const {
    return IsIconic(native->hwnd) ? vbMinimized : IsZoomed(native->hwnd) ? vbMaximized : vbNormal;
}

void Form::WindowState(int s) {
    const ::HWND hwnd = native->hwnd;
    if (s == WindowState()) return;
    ShowWindow(hwnd, s == vbMinimized ? SW_MINIMIZE : s == vbMaximized ? SW_MAXIMIZE : SW_RESTORE);
}

HWND Form::hWnd() const { return HWND(reinterpret_cast<std::uintptr_t>(native->hwnd)); }

void Form::ScaleMode(int mode) { scaleMode = CheckedScale(mode); }

// The qualifier is needed because the member's name hides the free function, which takes the mode.
double Form::UnitsPerPixelX() const { return platform::UnitsPerPixelX(scaleMode); }
double Form::UnitsPerPixelY() const { return platform::UnitsPerPixelY(scaleMode); }
double Form::ScaleWidth() const {
    RECT client;
    GetClientRect(native->hwnd, &client);
    // A client rectangle starts at 0, so its right edge is its width.
    return client.right * UnitsPerPixelX();
}
double Form::ScaleHeight() const {
    RECT client;
    GetClientRect(native->hwnd, &client);
    return client.bottom * UnitsPerPixelY();
}

void Form::Cls() {
    auto& w = static_cast<FormWindow&>(*native);
    // Canvas has to come before the drawing call, as it fits the drawing to the window; Drawn then
    // posts the message that shows it.
    w.Canvas().Cls(w.BackColour());
    w.Drawn();
}

void Form::Circle(double x, double y, double radius, Colour colour) {
    auto& w = static_cast<FormWindow&>(*native);
    const int r = ToPixels(radius, UnitsPerPixelX());
    // A negative radius is dropped before Canvas, so it does not mark the form as drawn.
    if (r < 0) return;
    const std::optional<Colour> fill =
        design.FillStyle == vbFSSolid ? std::optional(design.FillColor) : std::nullopt;
    w.Canvas().Circle(ToPixels(x, UnitsPerPixelX()), ToPixels(y, UnitsPerPixelY()), r, colour, fill);
    w.Drawn();
}

namespace internal {
void UpdateChangedPictures() {
    // Invalidating paints nothing yet: many changes before the next WM_PAINT cost one copy to the
    // screen. FALSE leaves out the erase, which the picture's procedure ignores anyway.
    for (PictureNative* p : PictureNative::Shown())
        if (p->surface.changed) p->surface.changed = 0, InvalidateRect(p->hwnd, nullptr, FALSE);
}

// Hides the windows and gives the pointer back, without running Form_Unload or changing a form's
// state.
void HideAllForms() {
    for (Form* form : Program().forms) {
        auto& w = static_cast<FormWindow&>(form->NativeOf());
        ShowWindow(w.hwnd, SW_HIDE);
        w.HidePointer(false);
    }
}
}  // namespace internal

namespace win32 {
// Has to run before the first form is made, since window creation fails for a class name that is
// not registered.
void RegisterClasses() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    auto add = [&](const wchar_t* name, WNDPROC procedure) {
        // The background brush stays null, since the three procedures answer WM_ERASEBKGND
        // themselves.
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
}  // namespace win32

}  // namespace platform

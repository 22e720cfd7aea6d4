#pragma once
// The Windows backend's forms and controls: what its window and control files share.
#include <optional>
#include <utility>
#include <vector>

#include "platform/forms.h"
#include "platform/native/window.h"
#include "platform/win32/system.h"

namespace platform::win32 {

// The face is asked for by name and character set; the system's font substitutes stand in for it.
HFONT MakeFont(const StdFont& font);
// Copies a block of the surface to the device.
void Put(::HDC dc, const Surface& s, const Rect& r);
HICON MakeIcon(const PointerImage& image, bool icon);

class FormWindow : public native::Window {
public:
    explicit FormWindow(const native::WindowParts& parts);
    ~FormWindow() override;

    std::uintptr_t Id() const override { return reinterpret_cast<std::uintptr_t>(hwnd); }
    Rect Outer() const override;
    void Place(const Rect& outer) override;
    void SetPos(int x, int y, int cx, int cy, bool moves, bool sizes) override;
    native::Size Client() const override;
    uint32_t BackColour() const override { return back ? *back : GetSysColor(COLOR_BTNFACE); }
    void Show(std::span<native::Child* const> tabOrder) override;
    void Hide() override;
    bool Visible() const override { return IsWindowVisible(hwnd); }
    void Focus() override { SetFocus(hwnd); }
    void Refresh() override { RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN); }
    int State() const override { return IsIconic(hwnd) ? vbMinimized : IsZoomed(hwnd) ? vbMaximized : vbNormal; }
    void State(int state) override;
    void StayOnTop() override;
    void PresentSoon() override;

    HBRUSH BackBrush() const { return brush ? brush : GetSysColorBrush(COLOR_BTNFACE); }
    static FormWindow* Of(::HWND root);
    static LRESULT CALLBACK Procedure(::HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static bool PreTranslate(MSG& message);
    // The owner takes input again; for every window at once as the program ends.
    void Release();
    static void ReleaseAll();

    ::HWND hwnd = nullptr;
    HFONT font = nullptr;
    int nextId = 100;   // below it, IsDialogMessage's IDOK and IDCANCEL

private:
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void Present(::HDC dc);
    void HidePointer(bool hide);
    void Command(WPARAM wParam, LPARAM lParam);
    HBRUSH Brush(COLORREF colour);

    const FormDesign& design;
    native::WindowEvents& events;
    RetainedDrawing& drawing;
    const bool& drawn;
    std::optional<Colour> back;
    HBRUSH brush = nullptr;
    bool presentPosted = false;
    bool dialogKeys = false;   // whether the form has controls that take the focus, decided at Show
    bool hidesPointer = false;
    bool pointerHidden = false;
    bool isSaver = false;   // placed over the whole desktop: the system's rules for a saver apply
    ::HWND owner = nullptr;   // the applet's window, disabled while this one shows
    bool ownerDisabled = false;
    HICON largeIcon = nullptr, smallIcon = nullptr;
    HCURSOR cursor = nullptr;
    std::vector<std::pair<COLORREF, HBRUSH>> fillBrushes;   // per colour: a drawing uses a few, tick after tick
};

class Control : public native::Child {
public:
    Control(native::Kind kind, native::ChildEvents& events) : kind(kind), events(events) {}
    ~Control() override;

    Rect Placement() const override;
    void Place(const Rect& r) override { MoveWindow(hwnd, r.x, r.y, r.w, r.h, TRUE); }
    native::Size Client() const override;
    bool Visible() const override { return GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_VISIBLE; }
    void Visible(bool visible) override { ShowWindow(hwnd, visible ? SW_SHOWNA : SW_HIDE); }
    std::string Text() const override;
    void Text(const std::string& text) override { SetWindowTextW(hwnd, Wide(text).c_str()); }
    native::Size FitsText() const override;
    bool Checked() const override { return SendMessageW(hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED; }
    void Checked(bool on) override;
    bool TakesFocus() const override {
        return (GetWindowLongPtrW(hwnd, GWL_STYLE) & (WS_TABSTOP | WS_VISIBLE)) == (WS_TABSTOP | WS_VISIBLE);
    }
    void Focus() override { SetFocus(hwnd); }
    uint32_t BackColour() const override { return back ? *back : GetSysColor(COLOR_BTNFACE); }
    void Repaint() override { InvalidateRect(hwnd, nullptr, FALSE); }

    static Control* Of(::HWND hwnd) { return reinterpret_cast<Control*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)); }
    static bool IsOption(::HWND hwnd);
    // A control's colours, asked for by its container as it paints it.
    static LRESULT ColourFor(::HWND child, ::HDC dc, HBRUSH fallback);
    // The arrow keys move among the option buttons of one container.
    static bool MovesInGroup(::HWND focus, WPARAM key);

    const native::Kind kind;
    native::ChildEvents& events;
    ::HWND hwnd = nullptr;
    HFONT font = nullptr;     // its own, or null where it uses the form's
    HBRUSH brush = nullptr;   // its back colour's, where it has one of its own
    std::optional<platform::Colour> back, fore;
};

LRESULT CALLBACK FrameProcedure(::HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK PictureProcedure(::HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace platform::win32

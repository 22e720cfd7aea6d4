#pragma once
// The seam between the form core and a backend, or a driver: the few things only a window system can
// do for a form, its controls and its timers. The core does the rest once; a backend implements these
// classes and the three Make functions, and nothing of the forms' logic (a driver, native/driver.h,
// the window and the timer alone). What a window may leave out has its default here. Sizes and
// places are in pixels.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "platform/retained.h"

namespace platform {

struct FormDesign;
struct ControlDesign;
class Surface;

namespace native {

struct Size {
    int w = 0, h = 0;
};

// What a form's window reports; places are in the drawing area's pixels.
class WindowEvents {
public:
    virtual void Key(bool down, int keyCode, int shift) = 0;
    virtual void MouseUp(int button, int shift, double x, double y) = 0;
    virtual void MouseMove(int buttons, int shift, double x, double y) = 0;
    virtual void CloseAsked() = 0;
    virtual void Resized(Size client) = 0;

protected:
    ~WindowEvents() = default;
};

// What a control reports, and what it shows.
class ChildEvents {
public:
    virtual void Clicked() = 0;
    virtual const Surface* ShownSurface() const = 0;   // a picture box's pixels, else null

protected:
    ~ChildEvents() = default;
};

enum class Kind { Label, CommandButton, Frame, OptionButton, PictureBox };

class Child {
public:
    virtual ~Child() = default;
    virtual Rect Placement() const = 0;   // in its container
    virtual void Place(const Rect& r) = 0;
    virtual Size Client() const = 0;      // inside its border
    virtual bool Visible() const = 0;
    virtual void Visible(bool visible) = 0;
    virtual std::string Text() const = 0;
    virtual void Text(const std::string& text) = 0;
    virtual Size FitsText() const = 0;    // the outer size that holds the text in one em of height
    virtual bool Checked() const = 0;
    virtual void Checked(bool on) = 0;    // an option button unchecks the others of its container
    virtual bool TakesFocus() const = 0;  // reached by Tab now
    virtual void Focus() = 0;
    virtual uint32_t BackColour() const = 0;   // 0x00BBGGRR
    virtual void Repaint() = 0;           // its surface changed
};

class Window {
public:
    virtual ~Window() = default;
    virtual std::uintptr_t Id() const = 0;
    virtual Rect Outer() const = 0;        // the frame included, on the desktop
    virtual void Place(const Rect& outer) = 0;
    // As the classic desktop's SetWindowPos with neither the order nor the flags but these two.
    virtual void SetPos(int x, int y, int cx, int cy, bool move, bool size) = 0;
    virtual Size Client() const = 0;
    virtual uint32_t BackColour() const = 0;
    // Once, before Load: what must exist for Load to place the window whole.
    virtual void Prepare() {}
    // Controls in tab order; then the window shows and is activated.
    virtual void Show(std::span<Child* const> tabOrder) = 0;
    virtual void Hide() = 0;
    virtual bool Visible() const = 0;
    // A window that has the keys once shown need not be told.
    virtual void Focus() {}
    virtual void Refresh() { PresentSoon(); }
    // vbNormal, vbMinimized, vbMaximized: by default a window nothing minimises or maximises.
    virtual int State() const { return 0; }
    virtual void State(int) {}
    // Above every window, taking the input where the system needs that; asked again once shown.
    virtual void StayOnTop() {}
    // The retained drawing changed: show the change once the running handler has returned.
    virtual void PresentSoon() = 0;
};

// Fires once per Arm, on the thread of the forms, also in a modal loop.
class OneShot {
public:
    virtual ~OneShot() = default;
    virtual void Arm(std::chrono::nanoseconds wait) = 0;
    virtual void Stop() = 0;
};

// What a form's window is made of; the form core keeps all of it for the window's life.
struct WindowParts {
    const FormDesign& design;
    Rect client;                 // the drawing area's size, at the outer left and top the design asks for
    WindowEvents& events;
    RetainedDrawing& drawing;
    const bool& drawn;           // whether the window shows the drawing yet, else its back colour
};
std::unique_ptr<Window> MakeWindow(const WindowParts& parts);
// parent: the frame it lies in, or null for the form itself.
std::unique_ptr<Child> MakeChild(Kind kind, const ControlDesign& design, Window& form, Child* parent,
                                 ChildEvents& events);
// window: the form it belongs to, or null.
std::unique_ptr<OneShot> MakeTimer(std::function<void()> fired, Window* window);

}  // namespace native
}  // namespace platform

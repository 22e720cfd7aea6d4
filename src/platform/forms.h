#pragma once
// Forms and their controls, with the properties and events the program uses. Placement of a form is
// in twips; a control is placed in its container's scale unit; colours are 0x00BBGGRR.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/error.h"
#include "platform/gdi32.h"

namespace platform {

// What the forms are made of inside the platform; a program sees none of it.
class RetainedDrawing;
namespace native {
class Child;
class OneShot;
class Window;
enum class Kind;
}  // namespace native

using Colour = uint32_t;
constexpr Colour vbBlack = 0x000000;
constexpr Colour vbWhite = 0xFFFFFF;

using HWND = std::uintptr_t;

enum Border : int { vbBSNone = 0, vbFixedSingle = 1, vbSizable = 2 };
enum Scale : int { vbTwips = 1, vbPixels = 3 };
enum Align : int { vbLeftJustify = 0, vbRightJustify = 1, vbCenter = 2 };
enum Fill : int { vbFSSolid = 0, vbFSTransparent = 1 };
enum WindowStates : int { vbNormal = 0, vbMinimized = 1, vbMaximized = 2 };
enum Pointer : int { vbDefault = 0, vbCustom = 99 };
enum Buttons : int { vbLeftButton = 1, vbRightButton = 2, vbMiddleButton = 4 };
enum ShiftMasks : int { vbShiftMask = 1, vbCtrlMask = 2, vbAltMask = 4 };

struct StdFont {
    std::string Name;
    double Size = 9;   // points
    int Weight = 400;  // 400 regular, 700 bold
    int Charset = 0;   // 128 is Shift-JIS; the face decides what it covers
};

// A pointer image; a pixel of TransparentPixel shows what lies below.
constexpr Colour TransparentPixel = 0xFFFFFFFF;
struct PointerImage {
    int Width = 0;
    int Height = 0;
    std::vector<Colour> Pixels;   // row by row
};

// A window icon in two sizes, each an XPM image.
struct IconImages {
    const char* const* Large = nullptr;   // 32 × 32
    const char* const* Small = nullptr;   // 16 × 16
};

struct FormDesign {
    std::string Name;
    std::string Caption;
    Border BorderStyle = vbSizable;
    bool ShowInTaskbar = true;
    bool MinButton = true;
    bool MaxButton = true;
    std::optional<Colour> BackColor;   // empty: the system's
    Pointer MousePointer = vbDefault;
    PointerImage MouseIcon;
    Scale ScaleMode = vbTwips;
    bool AutoRedraw = false;           // retained drawing
    Fill FillStyle = vbFSTransparent;
    Colour FillColor = vbBlack;
    bool KeyPreview = false;
    double Left = 0, Top = 0;          // outer placement, twips
    double ClientWidth = 4800, ClientHeight = 3600;   // twips
    IconImages Icon;
    StdFont Font;                       // the form's default font, for controls without one of their own
    // The screen saver's full-screen form: above every window, the keys its own; on Wayland drawn on
    // surfaces of its own, with the toolkit kept off the compositor.
    bool ScreenSaver = false;
};

// What every kind of control may be given at design; each kind uses what applies to it.
struct ControlDesign {
    std::string Name;
    double Left = 0, Top = 0, Width = 0, Height = 0;   // the container's scale unit
    std::string Caption;
    std::optional<StdFont> Font;          // empty: the form's
    Align Alignment = vbLeftJustify;
    bool AutoSize = false;             // a label takes the size of its text
    Border BorderStyle = vbBSNone;
    std::optional<Colour> BackColor;   // empty: the system's
    std::optional<Colour> ForeColor;
    int TabIndex = 0;
    Scale ScaleMode = vbTwips;         // a picture box's own unit
    bool Visible = true;
    std::string AccessibleName;        // what a screen reader calls it; empty: its caption
};

// The pixels a picture box shows, taken as a value.
struct StdPicture {
    int Width = 0;
    int Height = 0;
    std::vector<uint32_t> Pixels;   // row by row, as a surface holds them
};

class Form;

namespace internal {
void UpdateChangedPictures();   // picture boxes whose surfaces changed repaint
void HideAllForms();            // for an end that does not leave the process (tests)
}  // namespace internal

// A form or a frame: what controls are placed in.
class Container {
public:
    virtual Form& OwnerForm() = 0;
    virtual native::Child* NativeParent() = 0;   // null for the form itself

protected:
    ~Container() = default;
};

class Control {
public:
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;
    virtual ~Control();

    const std::string& Name() const { return name; }
    double Left() const;                  // the container's scale unit
    double Top() const;
    double Width() const;
    double Height() const;
    void Left(double left) { Move(left, Top(), Width(), Height()); }
    void Top(double top) { Move(Left(), top, Width(), Height()); }
    void Width(double width) { Move(Left(), Top(), width, Height()); }
    void Height(double height) { Move(Left(), Top(), Width(), height); }
    void Move(double left, double top, double width, double height);
    bool Visible() const;
    void Visible(bool visible);

protected:
    Control(Container& container, const ControlDesign& design, native::Kind kind, int index = -1);
    Container& container;
    std::unique_ptr<native::Child> native;
    virtual void Moved() {}
    virtual void Clicked() {}
    virtual const Surface* ShownSurface() const { return nullptr; }   // a picture box's pixels

private:
    friend class Form;
    struct Events;   // what its native control reports, passed on
    std::unique_ptr<Events> events;
    std::string name;
    int index;   // -1 unless the control is an element of an array
    int tabIndex;
};

class Label : public Control {
public:
    Label(Container& container, const ControlDesign& design);
    std::string Caption() const;
    void Caption(const std::string& text);

private:
    void FitText();
    bool autoSize;
};

class CommandButton : public Control {
public:
    CommandButton(Container& container, const ControlDesign& design);
    std::function<void()> OnClick;

private:
    void Clicked() override;
};

class Frame : public Control, public Container {
public:
    Frame(Container& container, const ControlDesign& design);
    Form& OwnerForm() override { return container.OwnerForm(); }
    native::Child* NativeParent() override { return native.get(); }
};

// The option buttons of one container form one exclusive group.
class OptionButton : public Control {
public:
    OptionButton(Container& container, const ControlDesign& design);
    bool Value() const;
    void Value(bool selected);
    std::function<void()> OnClick;

private:
    void Clicked() override;
};

// A surface shown on a form. What is drawn into its device context stays and is shown.
class PictureBox : public Control {
public:
    PictureBox(Container& container, const ControlDesign& design, int index = -1);
    ~PictureBox() override;

    [[gnu::returns_nonnull]] HDC hdc();
    Surface& Image();
    int ScaleMode() const { return scaleMode; }
    void ScaleMode(int mode);
    double ScaleWidth() const;    // the drawing area, in the picture box's own unit
    double ScaleHeight() const;
    // What it shows now; setting it clears to the back colour and draws the picture at the top left.
    StdPicture Picture() const;
    void Picture(const StdPicture& picture);

private:
    friend void internal::UpdateChangedPictures();
    void Moved() override;
    const Surface* ShownSurface() const override { return &surface; }
    int scaleMode;
    Surface surface;
};

// A control array of picture boxes. Element 0 is made with the form; each further element starts
// with element 0's settings and hidden.
class PictureBoxArray {
public:
    PictureBoxArray(Container& container, const ControlDesign& element0);
    ~PictureBoxArray();
    const std::string& Name() const { return design.Name; }
    PictureBox& operator[](int index);   // an Error if there is no such element
    PictureBox& Load(int index);         // an Error if the element exists already

private:
    Container& container;
    ControlDesign design;
    std::map<int, std::unique_ptr<PictureBox>> elements;
};

struct TimerDesign {
    std::string Name;
    int Interval = 0;   // milliseconds; below the system timer's 15.625 ms it ticks at that rate
    bool Enabled = true;
};

// Ticks on the form's thread from the form's Load on, against a steady deadline, never in bursts.
class Timer {
public:
    Timer(Form& form, const TimerDesign& design);
    // A timer of no form: it ticks from now on, for a program that draws without one.
    explicit Timer(const TimerDesign& design);
    ~Timer();
    std::function<void()> OnTimer;

private:
    friend class Form;
    Timer(const TimerDesign& design, Form* form);
    void Start();
    void Stop();
    void Fired();
    struct Schedule;   // its deadline and the backend's one-shot
    std::unique_ptr<Schedule> schedule;
};

class Form : public Container {
public:
    explicit Form(const FormDesign& design);
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;
    virtual ~Form();

    // Loads the form if it is not loaded (Form_Load runs to its end), then makes it visible, where
    // Load has placed it. Called from Form_Load, it leaves that to the Show that loads the form.
    void Show();
    // Raises Form_Unload; unless that cancels, the window goes.
    void Unload();
    bool Visible() const;
    void Refresh();

    double Left() const;   // outer placement, twips
    double Top() const;
    double Width() const;
    double Height() const;
    void Left(double twips);
    void Top(double twips);
    void Move(double left, double top, double width, double height);
    int WindowState() const;
    void WindowState(int state);
    HWND hWnd() const;

    int ScaleMode() const { return scaleMode; }
    void ScaleMode(int mode);
    double ScaleWidth() const;    // drawing area, in the scale unit
    double ScaleHeight() const;

    // Retained drawing, in the scale unit: clear to the back colour; a circle outlined in colour and
    // filled with the fill settings. Pixels are aliased: every pixel whose centre is within the radius.
    void Cls();
    void Circle(double x, double y, double radius, Colour colour);

    // A control or a control array of this form by name; an Error names what is missing.
    template <class C>
    C& Controls(std::string_view name) {
        if (auto* c = dynamic_cast<C*>(FindControl(name))) return *c;
        throw Error("no " + std::string(KindName<C>()) + " named " + std::string(name));
    }
    PictureBoxArray& ControlArray(std::string_view name);

    Form& OwnerForm() override { return *this; }
    native::Child* NativeParent() override { return nullptr; }
    double UnitsPerPixelX() const;
    double UnitsPerPixelY() const;

protected:
    virtual void Form_Load() {}
    virtual void Form_Unload(int& cancel) { (void)cancel; }
    virtual void Form_KeyDown(int keyCode, int shift) { (void)keyCode, (void)shift; }
    virtual void Form_KeyUp(int keyCode, int shift) { (void)keyCode, (void)shift; }
    virtual void Form_MouseUp(int button, int shift, float x, float y) { (void)button, (void)shift, (void)x, (void)y; }
    virtual void Form_MouseMove(int button, int shift, float x, float y) { (void)button, (void)shift, (void)x, (void)y; }

private:
    friend class Control;
    friend class Timer;
    friend class PictureBoxArray;
    friend bool SetWindowPos(HWND hWnd, HWND insertAfter, int x, int y, int cx, int cy, unsigned flags);
    friend void internal::HideAllForms();
    Control* FindControl(std::string_view name) const;
    native::Window& NativeWindow() { return *native; }
    // The drawing, sized to the window now, marked as what the window shows from now on.
    RetainedDrawing& DrawingToShow();
    struct Events;   // what its window reports, passed on to these
    void Key(bool down, int keyCode, int shift);
    void MouseUp(int button, int shift, double x, double y);
    void MouseMove(int buttons, int shift, double x, double y);
    void CloseAsked();
    void Resized(int width, int height);
    template <class C>
    static constexpr const char* KindName() {
        return std::is_same_v<C, PictureBox> ? "picture box" : "control";
    }
    enum class State { NotLoaded, Loading, Loaded, Unloaded } state = State::NotLoaded;
    FormDesign design;
    int scaleMode;
    std::unique_ptr<Events> events;
    std::unique_ptr<RetainedDrawing> drawing;
    bool drawn = false;    // whether the form ever drew; until then the window shows its back colour
    bool onTop = false;    // asked to stay above every window
    std::unique_ptr<native::Window> native;
    std::vector<Control*> controls;
    std::vector<Timer*> timers;
    std::vector<PictureBoxArray*> arrays;
};

// Makes a form that the platform keeps for the rest of the run.
void Adopt(std::unique_ptr<Form> form);
template <class F>
F& NewForm() {
    auto form = std::make_unique<F>();
    F& made = *form;
    Adopt(std::move(form));
    return made;
}

}  // namespace platform

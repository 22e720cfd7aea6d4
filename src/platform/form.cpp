// A form's life, placement, scale and retained drawing, the same on every backend; the window
// itself is the backend's.
#include <algorithm>
#include <cmath>

#include "platform/forms.h"
#include "platform/internal.h"
#include "platform/native/driver.h"
#include "platform/native/window.h"
#include "platform/program.h"
#include "platform/retained.h"
#include "platform/scale.h"
#include "platform/user32.h"

namespace platform {

struct Form::Events : native::WindowEvents {
    Form& form;
    explicit Events(Form& form) : form(form) {}
    void Key(bool down, int keyCode, int shift) override { form.Key(down, keyCode, shift); }
    void MouseUp(int button, int shift, double x, double y) override { form.MouseUp(button, shift, x, y); }
    void MouseMove(int buttons, int shift, double x, double y) override { form.MouseMove(buttons, shift, x, y); }
    void CloseAsked() override { form.CloseAsked(); }
    void Resized(native::Size client) override { form.Resized(client.w, client.h); }
};

Form::Form(const FormDesign& d)
    : design(d), scaleMode(d.ScaleMode), events(std::make_unique<Events>(*this)),
      drawing(std::make_unique<RetainedDrawing>()) {
    // A program on a driver has all its forms there; the saver's form takes one where it can.
    if (!internal::SaverDriver() && !(d.ScreenSaver && internal::StartSaverDriver())) internal::StartToolkit();
    const double tx = Screen::TwipsPerPixelX(), ty = Screen::TwipsPerPixelY();
    const Rect client{ToPixels(d.Left, tx), ToPixels(d.Top, ty), ToPixels(d.ClientWidth, tx), ToPixels(d.ClientHeight, ty)};
    const native::WindowParts parts{design, client, *events, *drawing, drawn};
    const native::SaverDriver* driver = internal::SaverDriver();
    native = driver ? driver->MakeWindow(parts) : native::MakeWindow(parts);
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
        native->Prepare();
        state = State::Loading;
        for (Timer* timer : timers) timer->Start();
        Form_Load();
        if (internal::Program().ended) return;
        state = State::Loaded;
    }
    if (native->Visible()) return;
    // The focus follows the tab indexes and starts at the lowest one that can take it.
    std::vector<native::Child*> order;
    std::vector<Control*> sorted(controls);
    std::stable_sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->tabIndex < b->tabIndex; });
    for (Control* control : sorted) order.push_back(control->native.get());
    native->Show(order);
    // Put on top while it loaded, out of sight: now the rest of that can be done.
    if (onTop) native->StayOnTop();
    const auto first = std::find_if(order.begin(), order.end(), [](native::Child* c) { return c->TakesFocus(); });
    if (first != order.end()) (*first)->Focus();
    else native->Focus();
}

void Form::Unload() {
    if (state == State::NotLoaded || state == State::Unloaded) return;
    int cancel = 0;
    Form_Unload(cancel);
    if (cancel || internal::Program().ended) return;
    state = State::Unloaded;
    for (Timer* timer : timers) timer->Stop();
    native->Hide();
    // As on the classic desktop, the program ends when its last form has gone.
    const auto& forms = internal::Program().forms;
    if (std::none_of(forms.begin(), forms.end(), [](Form* f) { return f->state == State::Loaded; })) End();
}

bool Form::Visible() const { return native->Visible(); }
void Form::Refresh() { native->Refresh(); }

double Form::Left() const { return native->Outer().x * Screen::TwipsPerPixelX(); }
double Form::Top() const { return native->Outer().y * Screen::TwipsPerPixelY(); }
double Form::Width() const { return native->Outer().w * Screen::TwipsPerPixelX(); }
double Form::Height() const { return native->Outer().h * Screen::TwipsPerPixelY(); }
void Form::Left(double twips) { Move(twips, Top(), Width(), Height()); }
void Form::Top(double twips) { Move(Left(), twips, Width(), Height()); }

void Form::Move(double left, double top, double width, double height) {
    const double tx = Screen::TwipsPerPixelX(), ty = Screen::TwipsPerPixelY();
    native->Place({ToPixels(left, tx), ToPixels(top, ty), ToPixels(width, tx), ToPixels(height, ty)});
}

int Form::WindowState() const { return native->State(); }
void Form::WindowState(int state) {
    if (state != WindowState()) native->State(state);
}

HWND Form::hWnd() const { return native->Id(); }

void Form::ScaleMode(int mode) { scaleMode = CheckedScale(mode); }
double Form::UnitsPerPixelX() const { return platform::UnitsPerPixelX(scaleMode); }
double Form::UnitsPerPixelY() const { return platform::UnitsPerPixelY(scaleMode); }
double Form::ScaleWidth() const { return native->Client().w * UnitsPerPixelX(); }
double Form::ScaleHeight() const { return native->Client().h * UnitsPerPixelY(); }

RetainedDrawing& Form::DrawingToShow() {
    drawn = true;
    const native::Size client = native->Client();
    drawing->Resize(client.w, client.h);
    return *drawing;
}

void Form::Cls() {
    DrawingToShow().Cls(native->BackColour());
    native->PresentSoon();
}

void Form::Circle(double x, double y, double radius, Colour colour) {
    const int r = ToPixels(radius, UnitsPerPixelX());
    if (r < 0) return;
    DrawingToShow().Circle(ToPixels(x, UnitsPerPixelX()), ToPixels(y, UnitsPerPixelY()), r, colour,
                           FillOf(design.FillStyle, design.FillColor));
    native->PresentSoon();
}

void Form::Key(bool down, int keyCode, int shift) {
    if (down) internal::Dispatch([&] { Form_KeyDown(keyCode, shift); });
    else internal::Dispatch([&] { Form_KeyUp(keyCode, shift); });
}

void Form::MouseUp(int button, int shift, double x, double y) {
    internal::Dispatch([&] { Form_MouseUp(button, shift, float(x * UnitsPerPixelX()), float(y * UnitsPerPixelY())); });
}

void Form::MouseMove(int buttons, int shift, double x, double y) {
    internal::Dispatch([&] { Form_MouseMove(buttons, shift, float(x * UnitsPerPixelX()), float(y * UnitsPerPixelY())); });
}

// The close box and the system menu unload the form like any other unload; Unload decides.
void Form::CloseAsked() {
    internal::Dispatch([&] { Unload(); });
}

void Form::Resized(int width, int height) {
    if (!drawn) return;
    drawing->Resize(width, height);
    native->PresentSoon();
}

bool SetWindowPos(HWND hWnd, HWND insertAfter, int x, int y, int cx, int cy, unsigned flags) {
    const auto& forms = internal::Program().forms;
    const auto found = std::find_if(forms.begin(), forms.end(), [&](Form* f) { return f->hWnd() == hWnd; });
    if (found == forms.end()) return false;
    Form& form = **found;
    if ((flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE))
        form.native->SetPos(x, y, cx, cy, !(flags & SWP_NOMOVE), !(flags & SWP_NOSIZE));
    if (insertAfter == HWND_TOPMOST) {
        form.onTop = true;
        form.native->StayOnTop();
    }
    return true;
}

namespace internal {
void HideAllForms() {
    for (Form* form : Program().forms) form->native->Hide();
}
}  // namespace internal

}  // namespace platform

#include "platform/wayland/formwindow.h"

#include "platform/beforewait.h"
#include "platform/forms.h"
#include "platform/native/display.h"
#include "platform/native/driver.h"
#include "platform/native/loop.h"
#include "platform/wayland/saverwindow.h"

namespace platform::wayland {

namespace {

class FormWindow : public native::Window, public PresentsBeforeWait {
public:
    explicit FormWindow(const native::WindowParts& parts)
        : design(parts.design), events(parts.events), drawing(parts.drawing), place(parts.client) {}

    std::uintptr_t Id() const override { return reinterpret_cast<std::uintptr_t>(this); }
    // Where it lies is the compositor's; the form keeps what Load asked for.
    Rect Outer() const override { return place; }
    void Place(const Rect& outer) override { Resize(outer); }
    void SetPos(int x, int y, int cx, int cy, bool moves, bool sizes) override {
        // A part whose flag is unset keeps its stored value.
        Resize({moves ? x : place.x, moves ? y : place.y, sizes ? cx : place.w, sizes ? cy : place.h});
    }
    native::Size Client() const override { return {place.w, place.h}; }
    uint32_t BackColour() const override { return design.BackColor.value_or(0); }

    // Connected before Load, so that a compositor that is not there ends the program before it runs.
    void Prepare() override {
        surfaces = SaverWindow::Open({
            .keyUp = [this] { events.Key(false, 0, 0); },
            .mouseUp = [this] { events.MouseUp(vbLeftButton, 0, 0, 0); },
            .mouseMove = [this](int x, int y) { events.MouseMove(0, 0, x, y); },
            .resized = [this](int, int) { drawing.Invalidate(), PresentBeforeWait(); },
            // As a saver ends on Windows when another program takes the activation.
            .keysLost = [this] { events.CloseAsked(); },
        });
    }

    void Show(std::span<native::Child* const>) override {
        shown = true;
        PresentBeforeWait();
    }
    void Hide() override {
        shown = false;
        surfaces.reset();
    }
    bool Visible() const override { return shown; }
    void PresentSoon() override { PresentBeforeWait(); }

protected:
    void PresentNow() override {
        if (shown && surfaces) surfaces->Present(drawing);
    }

private:
    void Resize(const Rect& outer) {
        const bool sized = outer.w != place.w || outer.h != place.h;
        place = outer;
        // The place is stored first, so a handler that asks for the client size gets the new one.
        // A move alone raises no event.
        if (sized) events.Resized({place.w, place.h});
    }

    // These three are references: what they name must outlive the window.
    const FormDesign& design;
    native::WindowEvents& events;
    RetainedDrawing& drawing;
    Rect place;
    bool shown = false;
    std::unique_ptr<SaverWindow> surfaces;
};

}  // namespace

std::unique_ptr<native::Window> MakeFormWindow(const native::WindowParts& parts) {
    return std::make_unique<FormWindow>(parts);
}

}  // namespace platform::wayland

namespace platform::native {
const SaverDriver waylandSaver{
    .name = "wayland",
    // On Wayland the toolkit's window could neither stay above the desktop's panels nor keep the keys.
    .Usable = [] { return display::Current() == display::Display::Wayland; },
    .MakeWindow = wayland::MakeFormWindow,
    .Field = wayland::OpenField,
    .MakeTimer = loop::MakeTimer,
    .Run = loop::Run,
};
}  // namespace platform::native

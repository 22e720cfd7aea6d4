// What controls do the same way on every backend: placement in the container's unit, captions,
// clicks, picture boxes' pixels, control arrays and finding by name.
#include <algorithm>

#include "platform/forms.h"
#include "platform/internal.h"
#include "platform/native/window.h"
#include "platform/scale.h"

namespace platform {

namespace {

// An array element's native child is named after its index: element 2 of a design named Box
// becomes "Box(2)". A lone control has index -1 and keeps the plain name. Only this copy of the
// design changes, so Control's own name stays without the suffix.
ControlDesign Named(ControlDesign design, int index) {
    if (index >= 0) design.Name += '(' + std::to_string(index) + ')';
    return design;
}

// Picture boxes that exist, whose changed pixels show before the program waits.
std::vector<PictureBox*>& Pictures() {
    static std::vector<PictureBox*> pictures;
    return pictures;
}

}  // namespace

// Carries the native child's callbacks to the control's own methods. It is made in the initialiser
// list, before the native child, which takes a reference to it.
struct Control::Events : native::ChildEvents {
    Control& control;
    explicit Events(Control& control) : control(control) {}
    void Clicked() override { control.Clicked(); }
    const Surface* ShownSurface() const override { return control.ShownSurface(); }
};

Control::Control(Container& container, const ControlDesign& design, native::Kind kind, int index)
    : container(container),
      events(std::make_unique<Events>(*this)),
      name(design.Name),
      index(index),
      tabIndex(design.TabIndex) {
    native = native::MakeChild(kind, Named(design, index), container.OwnerForm().NativeWindow(), container.NativeParent(),
                               *events);
    // While this constructor runs, the derived part does not exist yet, so Move reaches only
    // Control's own Moved. A class that overrides it must call it again from its own constructor,
    // as PictureBox does.
    Move(design.Left, design.Top, design.Width, design.Height);
    if (!design.Visible) native->Visible(false);
    container.OwnerForm().controls.push_back(this);
}

Control::~Control() {
    // The form's list holds bare pointers, so a control must leave it here, and the form must
    // still exist when its controls go.
    auto& controls = container.OwnerForm().controls;
    controls.erase(std::remove(controls.begin(), controls.end(), this), controls.end());
}

// The units asked for are not kept: the answer is the pixel placement times the form's present
// units per pixel. At 15 units per pixel, a control 10 pixels from the left reads 150.
double Control::Left() const { return native->Placement().x * container.OwnerForm().UnitsPerPixelX(); }
double Control::Top() const { return native->Placement().y * container.OwnerForm().UnitsPerPixelY(); }
double Control::Width() const { return native->Placement().w * container.OwnerForm().UnitsPerPixelX(); }
double Control::Height() const { return native->Placement().h * container.OwnerForm().UnitsPerPixelY(); }

void Control::Move(double left, double top, double width, double height) {
    const Form& form = container.OwnerForm();
    const double ux = form.UnitsPerPixelX(), uy = form.UnitsPerPixelY();
    // Placed before Moved runs, because Moved may read the new client size from the native child.
    native->Place({ToPixels(left, ux), ToPixels(top, uy), ToPixels(width, ux), ToPixels(height, uy)});
    Moved();
}

bool Control::Visible() const { return native->Visible(); }
void Control::Visible(bool visible) { native->Visible(visible); }

Label::Label(Container& container, const ControlDesign& design)
    : Control(container, design, native::Kind::Label), autoSize(design.AutoSize) {
    FitText();
}

// Works in pixels throughout and keeps the top left corner, so the label grows or shrinks to the
// right and downwards.
void Label::FitText() {
    if (!autoSize) return;
    const Rect at = native->Placement();
    const native::Size fit = native->FitsText();
    native->Place({at.x, at.y, fit.w, fit.h});
}

std::string Label::Caption() const { return native->Text(); }
void Label::Caption(const std::string& text) {
    // The text goes first, since FitText measures what the native child holds.
    native->Text(text);
    FitText();
}

CommandButton::CommandButton(Container& container, const ControlDesign& design)
    : Control(container, design, native::Kind::CommandButton) {}

void CommandButton::Clicked() {
    internal::Dispatch([this] { if (OnClick) OnClick(); });
}

Frame::Frame(Container& container, const ControlDesign& design) : Control(container, design, native::Kind::Frame) {}

OptionButton::OptionButton(Container& container, const ControlDesign& design)
    : Control(container, design, native::Kind::OptionButton) {}

bool OptionButton::Value() const { return native->Checked(); }
void OptionButton::Value(bool selected) { native->Checked(selected); }

void OptionButton::Clicked() {
    // Selected before the handler runs, so that OnClick already reads Value as true.
    Value(true);
    internal::Dispatch([this] { if (OnClick) OnClick(); });
}

PictureBox::PictureBox(Container& container, const ControlDesign& design, int index)
    : Control(container, design, native::Kind::PictureBox, index), scaleMode(design.ScaleMode) {
    // Sizes the surface, which Control's constructor could not do; the fill after it needs that
    // size.
    Moved();
    surface.Fill(native->BackColour());
    Pictures().push_back(this);
}

PictureBox::~PictureBox() { std::erase(Pictures(), this); }

Surface& PictureBox::Image() { return surface; }
HDC PictureBox::hdc() { return surface.hdc(); }

void PictureBox::Moved() {
    // The surface follows the client area, not the outer placement.
    const native::Size client = native->Client();
    surface.Resize(client.w, client.h, native->BackColour());
}

void PictureBox::ScaleMode(int mode) { scaleMode = CheckedScale(mode); }
// Measured in the box's own scaleMode, whereas Width uses the form's units, so the two can differ
// for the same box.
double PictureBox::ScaleWidth() const { return surface.Width() * UnitsPerPixelX(scaleMode); }
double PictureBox::ScaleHeight() const { return surface.Height() * UnitsPerPixelY(scaleMode); }

StdPicture PictureBox::Picture() const {
    // Rows are packed without gaps: pixel x of row y lands at y * Width + x, the layout the setter
    // below reads.
    StdPicture picture{surface.Width(), surface.Height(), {}};
    picture.Pixels.reserve(std::size_t(surface.Width()) * std::size_t(surface.Height()));
    for (int y = 0; y < surface.Height(); ++y)
        picture.Pixels.insert(picture.Pixels.end(), surface.Row(y), surface.Row(y) + surface.Width());
    return picture;
}

// Copies from the top left corner without stretching: what exceeds the surface is cut off, and
// what the picture does not cover shows the back colour. The source still advances by its full
// width: a picture 100 wide in a box 60 wide gives 60 pixels a row, and row 1 starts at pixel 100.
// Pixels must hold Width * Height entries.
void PictureBox::Picture(const StdPicture& picture) {
    surface.Fill(native->BackColour());
    const int columns = std::min(surface.Width(), picture.Width);
    for (int y = 0; y < std::min(surface.Height(), picture.Height); ++y)
        std::copy_n(picture.Pixels.data() + std::size_t(y) * std::size_t(picture.Width), columns, surface.Row(y));
}

namespace internal {
void UpdateChangedPictures() {
    // However often a box was drawn on since the last wait, it repaints once. The flag is cleared
    // before the repaint, so a change made after that counts for the next wait.
    for (PictureBox* p : Pictures())
        if (p->surface.changed) p->surface.changed = 0, p->native->Repaint();
}
}  // namespace internal

PictureBoxArray::PictureBoxArray(Container& container, const ControlDesign& element0)
    : container(container), design(element0) {
    // Element 0 exists from the start, and Load relies on it as its model.
    elements.emplace(0, std::make_unique<PictureBox>(container, design, 0));
    container.OwnerForm().arrays.push_back(this);
}

PictureBoxArray::~PictureBoxArray() {
    auto& arrays = container.OwnerForm().arrays;
    arrays.erase(std::remove(arrays.begin(), arrays.end(), this), arrays.end());
}

// Unlike a map's operator, this never creates an element: an index not loaded throws.
PictureBox& PictureBoxArray::operator[](int index) {
    const auto found = elements.find(index);
    if (found == elements.end()) throw Error("no element " + std::to_string(index) + " of " + design.Name);
    return *found->second;
}

PictureBox& PictureBoxArray::Load(int index) {
    if (elements.count(index)) throw Error("element " + std::to_string(index) + " of " + design.Name + " exists already");
    // A new element takes its place, size and scale mode from element 0 as it is now, not as
    // designed; the remaining settings come from the design. It starts hidden, so the caller can
    // move it before showing it.
    PictureBox& first = *elements.at(0);
    ControlDesign settings = design;
    settings.Left = first.Left(), settings.Top = first.Top(), settings.Width = first.Width(), settings.Height = first.Height();
    settings.ScaleMode = Scale(first.ScaleMode());
    settings.Visible = false;
    return *elements.emplace(index, std::make_unique<PictureBox>(container, settings, index)).first->second;
}

// Array elements share their array's plain name, so they are passed over here and reached through
// ControlArray. Null means no match, whereas ControlArray throws.
Control* Form::FindControl(std::string_view name) const {
    for (Control* control : controls)
        if (control->index < 0 && control->name == name) return control;
    return nullptr;
}

PictureBoxArray& Form::ControlArray(std::string_view name) {
    for (PictureBoxArray* array : arrays)
        if (array->Name() == name) return *array;
    throw Error("no control array named " + std::string(name));
}

// The program's list owns the form from here on; the caller's pointer is left empty.
void Adopt(std::unique_ptr<Form> form) { internal::Program().owned.push_back(std::move(form)); }

}  // namespace platform

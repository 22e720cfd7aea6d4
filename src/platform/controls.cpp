// What forms and controls do the same way on every backend: control arrays and finding by name.
#include <algorithm>

#include "platform/forms.h"
#include "platform/internal.h"

namespace platform {

PictureBoxArray::PictureBoxArray(Container& container, const ControlDesign& element0)
    : container(container), design(element0) {
    elements.emplace(0, std::make_unique<PictureBox>(container, design, 0));
    container.OwnerForm().arrays.push_back(this);
}

PictureBoxArray::~PictureBoxArray() {
    auto& arrays = container.OwnerForm().arrays;
    arrays.erase(std::remove(arrays.begin(), arrays.end(), this), arrays.end());
}

PictureBox& PictureBoxArray::operator[](int index) {
    const auto found = elements.find(index);
    if (found == elements.end()) throw Error("no element " + std::to_string(index) + " of " + design.Name);
    return *found->second;
}

PictureBox& PictureBoxArray::Load(int index) {
    if (elements.count(index)) throw Error("element " + std::to_string(index) + " of " + design.Name + " exists already");
    PictureBox& first = *elements.at(0);
    ControlDesign settings = design;
    settings.Left = first.Left(), settings.Top = first.Top(), settings.Width = first.Width(), settings.Height = first.Height();
    settings.ScaleMode = Scale(first.ScaleMode());
    settings.Visible = false;
    return *elements.emplace(index, std::make_unique<PictureBox>(container, settings, index)).first->second;
}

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

void Adopt(std::unique_ptr<Form> form) { internal::Program().owned.push_back(std::move(form)); }

}  // namespace platform

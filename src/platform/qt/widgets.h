#pragma once
// How the Qt backend's windows and controls find each other's widgets.
#include <QWidget>

#include "platform/native/window.h"

namespace platform::qt {

QWidget& WidgetOf(native::Window& form);
QWidget* WidgetOf(native::Child& control);
// Key preview: a form that asks for it sees the control's keys first.
void WatchKeys(native::Window& form, QWidget& control);

}  // namespace platform::qt

#pragma once
// A display the saver's full-screen form runs on with no toolkit, as SDL picks a video driver: each
// driver fills one table, and the first whose display this run is on shows the form, with its own
// event loop. Where none is, the toolkit's window shows it like any other form.
#include <functional>
#include <memory>
#include <optional>

#include "platform/native/window.h"

namespace platform::native {

struct SaverDriver {
    const char* name;
    // Whether this run is on its display, and the display answers; asked once.
    bool (*Usable)();
    std::unique_ptr<Window> (*MakeWindow)(const WindowParts& parts);
    // What the window covers once it is open, in pixels; none before.
    std::optional<Rect> (*Field)();
    std::unique_ptr<OneShot> (*MakeTimer)(std::function<void()> fired);
    // The events, until the program ends.
    void (*Run)();
};

// In the order they are tried; each is defined by its driver.
extern const SaverDriver waylandSaver, x11Saver;

}  // namespace platform::native

namespace platform::internal {

// For a program that shows only the snowfall (the saver's form, or windows it is given): takes the
// first driver that can show it, and from then on the program runs on it. Whether one did.
bool StartSaverDriver();

// The toolkit starts: the program runs on it, and no driver is taken after.
void ToolkitStarted();

// The driver the program runs on; null where it runs on the toolkit.
const native::SaverDriver* SaverDriver();

}  // namespace platform::internal

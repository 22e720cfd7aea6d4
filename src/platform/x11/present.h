#pragma once
// Shows a retained drawing in an X11 window by what changed: the server fills the boxes itself, on
// the connection given, with no round trip per frame.
#include <cstdint>
#include <memory>

#include "platform/retained.h"

struct xcb_connection_t;

namespace platform::xcb {

// Whether windows of the display's root visual can be shown so: 32-bit true-colour pixels.
bool Available(xcb_connection_t* c);

class Presenter {
public:
    // Null where the window's pixels are not of that kind.
    static std::unique_ptr<Presenter> For(xcb_connection_t* c, std::uintptr_t window);
    ~Presenter();
    // Takes the drawing's change, sends it and flushes.
    void PresentChange(RetainedDrawing& drawing);

private:
    struct State;
    explicit Presenter(std::unique_ptr<State> state);
    std::unique_ptr<State> state;
};

}  // namespace platform::xcb

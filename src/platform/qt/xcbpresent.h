#pragma once
// Shows a retained drawing in an X11 window by what changed: the server fills the boxes itself, on
// the toolkit's own connection, with no round trip per frame.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/retained.h"

struct xcb_connection_t;

namespace platform::xcb {

// What xcb hands over (a reply, an error, a string) is the caller's to free, with free().
template <class Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;
template <class Reply>
Owned<Reply> Take(Reply* reply) {
    return Owned<Reply>(reply, &std::free);
}

// The toolkit's own connection to the X server; null where the platform is not X11.
xcb_connection_t* Connection();

// Whether this run's windows can be shown so: the display is X11 with 32-bit true-colour pixels.
bool Available();

class Presenter {
public:
    // Null where the window's pixels are not of that kind.
    static std::unique_ptr<Presenter> For(std::uintptr_t window);
    ~Presenter();
    // Sends the change and flushes; puts are copied from pixels.
    void Present(const RetainedDrawing::Change& change, const Surface* pixels);
    // Takes the drawing's change and sends it.
    void PresentChange(RetainedDrawing& drawing);

private:
    struct State;
    explicit Presenter(std::unique_ptr<State> state);
    std::unique_ptr<State> state;
};

}  // namespace platform::xcb

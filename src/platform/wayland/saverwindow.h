#pragma once
// The saver's full-screen form on a Wayland compositor, on a connection of its own: a surface on
// every output, above everything and taking the keys where the compositor offers the layer shell, a
// fullscreen window per output elsewhere. Each surface shows its part of one field, the bounding box
// of the outputs. The loop of the saver's drivers watches the connection; what was sent goes out
// before the loop next waits.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/retained.h"

namespace platform::wayland {

// Whether WAYLAND_DISPLAY (or WAYLAND_SOCKET) leads to a compositor that answers, within 3 s.
bool Reachable();

// The socket WAYLAND_DISPLAY names: a path of its own, or a name under XDG_RUNTIME_DIR; none where
// either is unset or empty.
std::optional<std::string> SocketPath();
std::optional<std::string> SocketPath(const char* waylandDisplay, const char* runtimeFolder);

// The field of the saver's surfaces while they are open: the bounding box of the outputs.
std::optional<Rect> OpenField();

class SaverWindow {
public:
    struct Handlers {
        std::function<void()> keyUp;     // a key released, never one repeated by a client
        std::function<void()> mouseUp;   // a button released
        std::function<void(int x, int y)> mouseMove;   // in the field's pixels
        std::function<void(int width, int height)> resized;   // outputs came or went
        // Another client took the keyboard from every surface of ours: the keys would go there unseen.
        std::function<void()> keysLost;
    };

    // Ends the program with a message when the compositor cannot be reached or is lost later.
    static std::unique_ptr<SaverWindow> Open(Handlers handlers);
    ~SaverWindow();

    int Width() const;
    int Height() const;
    bool OnLayerShell() const;
    // Shows what the drawing changed on every surface; a surface whose buffers the compositor all
    // holds shows it once one comes back. The drawing must outlive the window.
    void Present(RetainedDrawing& drawing);

    struct State;

private:
    explicit SaverWindow(std::unique_ptr<State> state);
    std::unique_ptr<State> state;
};

}  // namespace platform::wayland

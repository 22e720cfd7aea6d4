#pragma once
// A window that another program made and hands over by its id, as a screen-saver framework does:
// drawn on as a form's retained drawing is, by what changed, and followed as it is resized. Nothing
// is read from it, grabbed or mapped. The X11 backend implements it; a program uses only this.
#include <functional>
#include <memory>

#include "platform/forms.h"

namespace platform {

// The drawing settings a form would carry in its design.
struct HostDesign {
    Colour BackColor = vbBlack;
    Fill FillStyle = vbFSTransparent;
    Colour FillColor = vbBlack;
};

class HostWindow {
public:
    // An Error when the display has no such window, or it has no pixels (InputOnly) or none that
    // fills can draw. While one exists, the program runs on without a form.
    HostWindow(HWND window, const HostDesign& design);
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    // The root window of the display's first screen, the one an older framework draws on.
    static HWND Root();

    int ScaleWidth() const;   // pixels, as the window is now
    int ScaleHeight() const;
    // As a form's Cls and Circle; the frame shows once the handler has returned.
    void Cls();
    void Circle(int x, int y, int radius, Colour colour);

    // Runs as an event once the window is destroyed; from then on nothing is drawn.
    std::function<void()> OnDestroyed;

private:
    struct State;
    std::unique_ptr<State> state;
};

}  // namespace platform

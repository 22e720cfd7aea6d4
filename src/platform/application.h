#pragma once

namespace platform {

// The process around Main: made first, it takes the arguments. The window system starts when a
// form, the screen, a message or a sound first needs it.
class Application {
public:
    Application(int argc, char** argv);
    ~Application();
    // Calls main, then runs the events while a form is shown; returns at once when none is.
    int Run(void (*main)());
};

}  // namespace platform

#pragma once

namespace platform {

// The process around Main: made first, it takes the arguments and sets up the window system.
class Application {
public:
    Application(int argc, char** argv);
    ~Application();
    // Calls main, then runs the events while a form is shown; returns at once when none is.
    int Run(void (*main)());
};

}  // namespace platform

#pragma once
#include <string>

namespace platform {

// The process around Main: made first, it takes the arguments and the name that begins the
// program's messages. The window system starts when a form, the screen, a message or a sound
// first needs it.
class Application {
public:
    Application(int argc, char** argv, std::string name = "snowsaver");
    ~Application();
    // Calls main, then runs the events while a form is shown; returns at once when none is.
    int Run(void (*main)());
    // As Run, for a program that shows only the snowfall: on a driver of the display's, with no
    // toolkit; where none can open the display, the toolkit's start says why.
    int RunOnDriver(void (*main)());
};

}  // namespace platform

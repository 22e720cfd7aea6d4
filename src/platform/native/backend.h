#pragma once
// Everything a backend owes the core and the programs, in one place, as SDL's video drivers find
// theirs in SDL_sysvideo.h. A backend (the toolkit's on Linux, Windows' own) defines:
//   - the windows, controls and timers of native/window.h;
//   - the process around Main (application.h): the constructor, the destructor, Run, RunOnDriver;
//   - the program services of program.h: App::PrevInstance, App::Path (and App::ConfigPath off
//     Windows), the Screen's sizes and twips, End; MsgBox is the core's, over ShowMessageBox below;
//   - GetCursorPos (user32.h); the files of files.h (on Linux, posix/ holds them);
//   - what follows.
// Its event loop calls internal::BeforeWait() (beforewait.h) each time before it waits, so that
// what the handlers drew shows in one piece. A display the saver's form runs on without a toolkit
// is a driver (native/driver.h), which tells of its display through native/display.h.
#include <cstdint>
#include <string>

namespace platform {

struct CheckedWave;

namespace internal {

// Starts the toolkit at its first use, so that a copy that ends at once never connects to the display.
void StartToolkit();

// The system's modal message box with the program's name as its title.
void ShowMessageBox(const std::string& text);

// Plays a checked wave image in place of the one playing; whether it plays.
int PlayWave(const CheckedWave& wave);

// Lets go of the sound that plays, while the toolkit that plays it still exists.
void StopSound();

}  // namespace internal
}  // namespace platform

#pragma once
// Program services: the single instance, the argument text, the program's folder, the screen,
// the end of the program and the message box.
#include <string>

namespace platform {

#ifdef _WIN32
constexpr char PathSeparator = '\\';
#else
constexpr char PathSeparator = '/';
#endif

namespace App {
// Whether another copy of this same executable is running. The first call takes an exclusive lock on
// the executable file, held until the process ends (the kernel drops it even on a kill).
bool PrevInstance();
// The folder that holds the running program; it ends with the separator only at the root.
std::string Path();
}  // namespace App

// The arguments joined by single blanks, otherwise untouched; empty when there are none.
std::string Command();

namespace Screen {
double Width();    // twips
double Height();   // twips
double TwipsPerPixelX();
double TwipsPerPixelY();
}  // namespace Screen

// Ends the program at once: no further statement of the caller's and no further event.
void End(int status = 0);

// A modal message with the program's name as its title; also written to standard error, where a
// user who started the program from a terminal looks for it.
void MsgBox(const std::string& text);

}  // namespace platform

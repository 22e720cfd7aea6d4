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
// Whether another copy of this same executable is running on this display for this user. The first
// call takes a lock on the executable file, the user and the display, held until the process ends
// (even on a kill), which no other user can take from it.
bool PrevInstance();
// The folder that holds the running program; it ends with the separator only at the root.
std::string Path();
#ifndef _WIN32
// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute path, else .config in
// the home folder ($HOME, or the account's when that is unset or empty).
std::string ConfigPath();
#endif
}  // namespace App

// The arguments joined by single blanks, otherwise untouched; empty when there are none.
std::string Command();

namespace Screen {
// The whole desktop, every monitor: what a window covers to fill the screen. Twips.
double Width();
double Height();
// The primary monitor, where a dialog opens: its place on the desktop and its size. Twips.
double PrimaryLeft();
double PrimaryTop();
double PrimaryWidth();
double PrimaryHeight();
double TwipsPerPixelX();
double TwipsPerPixelY();
}  // namespace Screen

// Ends the program at once: no further statement of the caller's and no further event.
void End(int status = 0);

// A modal message with the program's name as its title; also written to standard error, where a
// user who started the program from a terminal looks for it.
void MsgBox(const std::string& text);

}  // namespace platform

#pragma once
// The single-instance lock, per executable file, user and display, held in something only the user's
// own session can take and that is freed however the process ends: on Wayland a lock in the session's
// private runtime folder, beside the compositor's socket (a copy through XWayland is on the same
// desktop); on X11 a selection on the display. Nothing in it comes from the folder or the home of the
// start, and nothing another user can bind or create stands in for a copy.
#include <string>

namespace platform::instance {

enum class Lock { Held, Taken, None };   // None: nowhere to hold one, and the program runs

// Takes the lock file of `key` for the compositor on `socket`, in the socket's folder or else in the
// runtime folder (XDG_RUNTIME_DIR, may be null), where that is a folder of this user's that no one
// else can enter. A lock taken goes to `held`, open until the process ends.
Lock LockInRuntimeFolder(const std::string& socket, const char* runtimeFolder, const std::string& key, int& held);

// Whether a copy of this executable runs on this display for this user. The first call takes the
// lock when it is free, and holds it until the process ends.
bool AnotherCopy();

}  // namespace platform::instance

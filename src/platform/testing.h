#pragma once
// Seams for the tests: the end of the program, the message box and the program's folder.
#include <functional>
#include <string>

namespace platform::testing {

// End calls this instead of ending the process; from then on no event reaches a form and no form
// stays visible, as after a real end.
void OnEnd(std::function<void(int status)> handler);
// MsgBox calls this instead of showing a window.
void OnMessage(std::function<void(const std::string& text)> handler);
// App::Path gives this folder instead of the executable's.
void SetAppPath(std::string folder);
// Lets events reach forms again after an end, for the next test.
void Revive();

}  // namespace platform::testing

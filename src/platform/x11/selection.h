#pragma once
// The single copy's hold on the display DISPLAY names: a selection of the name, as window managers
// hold theirs. Only a client the server admits can own it, and the server frees it when its owner's
// connection ends, which is kept open until the process ends.
#include <string>

namespace platform::x11 {

enum class Selection { Held, Taken, NoDisplay };
Selection HoldSelection(const std::string& name);

// The holder's connection, where the loop is the toolkit's: -1 while none is held.
int SelectionDescriptor();
// Whoever asks for its contents is told there are none, as an owner must answer; what came is read.
void AnswerSelectionRequests();

// On the drivers' loop: what others ask of the selection is answered as it comes.
void WatchSelection();

}  // namespace platform::x11

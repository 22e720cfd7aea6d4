#pragma once
#include <string_view>

namespace modMAIN {

enum class Start { Nothing, Saver, Settings };

// What a run is for, from whether another copy runs and from the argument text as it stands.
Start StartFor(bool anotherCopyRunning, std::string_view argumentText);

// Where every run begins: shows at most one window and returns.
void Main();

}  // namespace modMAIN

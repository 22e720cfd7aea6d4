#pragma once
#include <stdexcept>

namespace platform {

// A failure that passes to the caller. Its text names what failed: "cannot open file NAME: REASON",
// "no control named picSpriteWork".
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace platform

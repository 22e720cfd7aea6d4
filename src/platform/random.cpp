/*
 * Reseeds from the system clock; equal tick counts give equal sequences.
 */
#include "platform/random.h"

#include <chrono>

namespace platform {

void Random::Randomize() {
    engine.seed(std::uint64_t(std::chrono::system_clock::now().time_since_epoch().count()));
}

}  // namespace platform

#pragma once
#include <cstdint>
#include <random>

namespace platform {

// Values uniform in [0, 1), from 53 random bits, so 1 is never reached.
class Random {
public:
    void Randomize();   // seeds from the clock
    void Seed(std::uint64_t value) { engine.seed(value); }   // a sequence that can be replayed
    double operator()() { return double(engine() >> 11) * 0x1.0p-53; }

private:
    std::mt19937_64 engine;
};

}  // namespace platform

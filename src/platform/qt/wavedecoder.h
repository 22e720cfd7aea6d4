#pragma once
// A wave image decoded whole with libsndfile, apart from the toolkit, so that the player can run it
// on a thread of its own and a fuzzer can run it alone.
#include <optional>
#include <string>
#include <string_view>

namespace platform::sound {

struct DecodedWave {
    int rate = 0, channels = 0;
    bool floating = false;   // 32-bit float samples; 16-bit signed otherwise
    std::string samples;     // whole interleaved frames, in the machine's byte order
};

// Nothing when libsndfile cannot read the image, or it names no channels or no rate.
std::optional<DecodedWave> DecodeWave(std::string_view image);

}  // namespace platform::sound

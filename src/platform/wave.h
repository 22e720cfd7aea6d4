#pragma once
// Checks a wave file image against its real length before a system player that trusts the header
// is given it. No window system.
#include <string_view>

namespace platform {

// Whether the image is a RIFF WAVE file whose chunks all lie within it, with a format chunk of PCM
// at 8 or 16 bits or IEEE float at 32 bits, channels and a rate above 0, and a data chunk.
bool WaveFits(std::string_view image);

}  // namespace platform

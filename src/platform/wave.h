#pragma once
// Checks a wave file image against its real length before a decoder or a system player that trusts
// the header is given it. No window system.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The format chunk's fields; an extensible header's sub-format stands in for its tag.
struct WaveFormat {
    uint16_t tag = 0, channels = 0;
    uint32_t rate = 0;
    uint16_t align = 0, bits = 0;
};

// An image that passed: its format; the bytes its RIFF chunk spans, since a player reads on past that
// chunk's end through bytes no check has walked; and the bodies of its format and first data chunks.
struct CheckedWave {
    WaveFormat format;
    std::string_view bytes, formatChunk, dataChunk;
};

// A RIFF WAVE image whose chunks all lie within it, with one format chunk (16 bytes at least, 40 when
// extensible) naming channels and a rate above 0, and a data chunk after it; nothing for any other.
std::optional<CheckedWave> WaveFits(std::string_view image);

// The image made anew of its format and data chunks alone, for a decoder that walks the contents of
// chunks it need not read, such as lists, trusting sizes that no check has looked at.
std::string BareWave(const CheckedWave& wave);

// Whether the system's own player takes the format: PCM at 8 or 16 bits, or IEEE float at 32, with
// blocks of whole frames.
bool PlainWave(const WaveFormat& format);

}  // namespace platform

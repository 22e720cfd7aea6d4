#pragma once
// A wave image decoded with libsndfile, apart from the toolkit, so that the player can run it on a
// thread of its own and a fuzzer can run it alone.
#include <cstddef>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace platform::sound {

struct DecodedWave {
    int rate = 0, channels = 0;
    bool floating = false;   // 32-bit float samples; 16-bit signed otherwise
    std::string samples;     // whole interleaved frames, in the machine's byte order
};

// An open decode that owns its image and gives its frames a few at a time. Once stop is asked for,
// libsndfile's next read of the image finds nothing, so even a codec that loops gives up at once.
class WaveDecoder {
public:
    // Nothing when libsndfile cannot read the image, or it names no channels or no rate.
    static std::unique_ptr<WaveDecoder> Open(std::string image, std::stop_token stop = {});
    ~WaveDecoder();

    int Rate() const { return rate; }
    int Channels() const { return channels; }
    bool Floating() const { return floating; }
    std::size_t FrameBytes() const;
    // Whole frames into out, at most size bytes of them; the bytes given, fewer than asked at the end.
    std::size_t Read(char* out, std::size_t size);

private:
    struct Source;
    explicit WaveDecoder(std::unique_ptr<Source> source);
    std::unique_ptr<Source> source;
    int rate = 0, channels = 0;
    bool floating = false;
};

// The image decoded whole.
std::optional<DecodedWave> DecodeWave(std::string_view image);

}  // namespace platform::sound

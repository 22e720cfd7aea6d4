// A wave image as the Linux player takes it: the chunk check, then, for an image that passes, the
// decoder, every frame read, whole and as the player streams it. A decoder that hangs is a timeout;
// the frames must be whole, the stream must hold no more than its bound and give what the whole
// decode gives.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "platform/wavedecoder.h"
#include "platform/wavestream.h"
#include "platform/wave.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view image(reinterpret_cast<const char*>(data), size);
    const auto checked = platform::WaveFits(image);
    if (!checked) return 0;
    const std::string bare = platform::BareWave(*checked);
    const auto wave = platform::sound::DecodeWave(bare);
    if (!wave) return 0;
    const std::size_t frame = (wave->floating ? sizeof(float) : sizeof(short)) * std::size_t(wave->channels);
    fuzz::Check(wave->samples.size() % frame == 0, "a part of a frame was decoded");

    // A bound and a read size of the image's own, small enough that a short sound meets them; a
    // sink reads a frame at least.
    const std::size_t ahead = 1 + size % 4096, take = std::max(frame, 1 + size % 1000);
    std::stop_source stop;
    auto decoder = platform::sound::WaveDecoder::Open(bare, stop.get_token());
    fuzz::Check(decoder != nullptr, "an image that decodes whole did not open to stream");
    platform::sound::WaveStream stream(std::move(decoder), stop, ahead);
    fuzz::Check(stream.Ahead() <= std::max(ahead, frame), "the stream's bound is above the one asked for");
    std::string streamed;
    std::vector<char> out(take);
    while (!stream.Drained() && streamed.size() <= wave->samples.size()) {
        while (stream.Step()) fuzz::Check(stream.Buffered() <= stream.Ahead(), "the stream ran past its bound");
        const std::size_t n = stream.Take(out.data(), out.size());
        fuzz::Check(n % frame == 0, "the stream gave a part of a frame");
        streamed.append(out.data(), n);
    }
    fuzz::Check(streamed == wave->samples, "the stream gave other frames than the whole decode");
    return 0;
}

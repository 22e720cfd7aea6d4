// A wave image as the Linux player takes it: the chunk check, then, for an image that passes, the
// decoder, every frame read. A decoder that hangs is a timeout; the frames must be whole.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/check.h"
#include "platform/qt/wavedecoder.h"
#include "platform/wave.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view image(reinterpret_cast<const char*>(data), size);
    const auto checked = platform::WaveFits(image);
    if (!checked) return 0;
    const auto wave = platform::sound::DecodeWave(platform::BareWave(*checked));
    if (!wave) return 0;
    const std::size_t sample = wave->floating ? sizeof(float) : sizeof(short);
    fuzz::Check(wave->samples.size() % (sample * std::size_t(wave->channels)) == 0, "a part of a frame was decoded");
    return 0;
}

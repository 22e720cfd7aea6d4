#include "platform/wavedecoder.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace platform::sound {

struct WaveDecoder::Source {
    std::string image;
    std::stop_token stop;
    sf_count_t position = 0;
    SNDFILE* file = nullptr;

    static Source& Of(void* user) { return *static_cast<Source*>(user); }
    static sf_count_t Length(void* user) { return sf_count_t(Of(user).image.size()); }
    static sf_count_t Tell(void* user) { return Of(user).position; }
    static sf_count_t Seek(sf_count_t offset, int whence, void* user) {
        Source& s = Of(user);
        if (s.stop.stop_requested()) return -1;
        const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s.position : sf_count_t(s.image.size());
        // Past the end is allowed, as in a file: refused, the seek over a last chunk's missing pad
        // left libsndfile reading that chunk's body as the next chunk's header.
        if (offset < -base || offset > std::numeric_limits<sf_count_t>::max() - base) return -1;
        return s.position = base + offset;
    }
    static sf_count_t Read(void* out, sf_count_t count, void* user) {
        Source& s = Of(user);
        if (s.stop.stop_requested()) return 0;
        const sf_count_t n = std::clamp(sf_count_t(s.image.size()) - s.position, sf_count_t(0), std::max(count, sf_count_t(0)));
        if (n == 0) return 0;
        std::memcpy(out, s.image.data() + s.position, std::size_t(n));
        s.position += n;
        return n;
    }
    static sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
};

std::unique_ptr<WaveDecoder> WaveDecoder::Open(std::string image, std::stop_token stop) {
    auto source = std::make_unique<Source>(Source{std::move(image), std::move(stop)});
    SF_VIRTUAL_IO io{&Source::Length, &Source::Seek, &Source::Read, &Source::Write, &Source::Tell};
    SF_INFO info{};
    source->file = sf_open_virtual(&io, SFM_READ, &info, source.get());
    std::unique_ptr<WaveDecoder> decoder(new WaveDecoder(std::move(source)));
    if (!decoder->source->file || info.channels <= 0 || info.samplerate <= 0) return nullptr;
    decoder->rate = info.samplerate;
    decoder->channels = info.channels;
    // Float samples stay float: as integers they would want scaling, a pass more over the sound.
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    decoder->floating = subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
    return decoder;
}

WaveDecoder::WaveDecoder(std::unique_ptr<Source> source) : source(std::move(source)) {}

WaveDecoder::~WaveDecoder() {
    if (source->file) sf_close(source->file);
}

std::size_t WaveDecoder::FrameBytes() const {
    return (floating ? sizeof(float) : sizeof(short)) * std::size_t(channels);
}

std::size_t WaveDecoder::Read(char* out, std::size_t size) {
    // The frame count in the header is the image's word; the reads say what is there.
    const sf_count_t frames = sf_count_t(size / FrameBytes());
    // Some codecs make up frames for a block they could not read, up to the count the header claims.
    if (frames == 0 || source->stop.stop_requested()) return 0;
    const sf_count_t got = floating ? sf_readf_float(source->file, reinterpret_cast<float*>(out), frames)
                                    : sf_readf_short(source->file, reinterpret_cast<short*>(out), frames);
    return std::size_t(std::max(got, sf_count_t(0))) * FrameBytes();
}

std::optional<DecodedWave> DecodeWave(std::string_view image) {
    const auto decoder = WaveDecoder::Open(std::string(image));
    if (!decoder) return std::nullopt;
    DecodedWave wave{.rate = decoder->Rate(), .channels = decoder->Channels(), .floating = decoder->Floating()};
    const std::size_t block = std::max(decoder->FrameBytes(), 65536 / decoder->FrameBytes() * decoder->FrameBytes());
    for (std::size_t got = block; got == block;) {
        const std::size_t at = wave.samples.size();
        wave.samples.resize(at + block);
        got = decoder->Read(wave.samples.data() + at, block);
        wave.samples.resize(at + got);
    }
    return wave;
}

}  // namespace platform::sound

#include "platform/qt/wavedecoder.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace platform::sound {

namespace {

struct Reader {
    std::string_view image;
    sf_count_t position = 0;

    static Reader& Of(void* user) { return *static_cast<Reader*>(user); }
    static sf_count_t Length(void* user) { return sf_count_t(Of(user).image.size()); }
    static sf_count_t Tell(void* user) { return Of(user).position; }
    static sf_count_t Seek(sf_count_t offset, int whence, void* user) {
        Reader& r = Of(user);
        const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? r.position : sf_count_t(r.image.size());
        // Past the end is allowed, as in a file: refused, the seek over a last chunk's missing pad
        // left libsndfile reading that chunk's body as the next chunk's header.
        if (offset < -base || offset > std::numeric_limits<sf_count_t>::max() - base) return -1;
        return r.position = base + offset;
    }
    static sf_count_t Read(void* out, sf_count_t count, void* user) {
        Reader& r = Of(user);
        const sf_count_t n = std::clamp(sf_count_t(r.image.size()) - r.position, sf_count_t(0), std::max(count, sf_count_t(0)));
        if (n == 0) return 0;
        std::memcpy(out, r.image.data() + r.position, std::size_t(n));
        r.position += n;
        return n;
    }
    static sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
};

struct Closer {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

}  // namespace

std::optional<DecodedWave> DecodeWave(std::string_view image) {
    Reader reader{image};
    SF_VIRTUAL_IO io{&Reader::Length, &Reader::Seek, &Reader::Read, &Reader::Write, &Reader::Tell};
    SF_INFO info{};
    const std::unique_ptr<SNDFILE, Closer> file(sf_open_virtual(&io, SFM_READ, &info, &reader));
    if (!file || info.channels <= 0 || info.samplerate <= 0) return std::nullopt;
    DecodedWave wave{.rate = info.samplerate, .channels = info.channels};
    // Float samples stay float: as integers they would want scaling, a pass more over the sound.
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    wave.floating = subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
    const std::size_t frameBytes = (wave.floating ? sizeof(float) : sizeof(short)) * std::size_t(info.channels);
    // The frame count in the header is the image's word; the reads say what is there.
    const sf_count_t block = std::max(sf_count_t(1), sf_count_t(65536 / frameBytes));
    for (sf_count_t got = block; got == block;) {
        const std::size_t at = wave.samples.size();
        wave.samples.resize(at + std::size_t(block) * frameBytes);
        char* out = wave.samples.data() + at;
        got = wave.floating ? sf_readf_float(file.get(), reinterpret_cast<float*>(out), block)
                            : sf_readf_short(file.get(), reinterpret_cast<short*>(out), block);
        wave.samples.resize(at + std::size_t(std::max(got, sf_count_t(0))) * frameBytes);
    }
    return wave;
}

}  // namespace platform::sound

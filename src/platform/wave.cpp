/*
 * Walks the chunks of a wave image held in memory and describes, rebuilds or classifies what it
 * finds. WaveFits does all the bounds checking: the RIFF size against the image, then each chunk
 * against the RIFF size. Its result holds views into the caller's image, which must outlive it.
 * BareWave and PlainWave work from that result and check no bounds again.
 */
#include "platform/wave.h"

#include <string>

namespace platform {

namespace {

// The bytes are joined by hand, so the machine's byte order and alignment do not matter. The cast
// to uint8_t keeps a negative char from spreading its sign upwards. The caller makes sure the
// bytes exist.
uint32_t Le32(std::string_view b, std::size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}
uint16_t Le16(std::string_view b, std::size_t at) { return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); }

std::optional<WaveFormat> ReadFormat(std::string_view fmt) {
    if (fmt.size() < 16) return std::nullopt;
    WaveFormat f{.tag = Le16(fmt, 0), .channels = Le16(fmt, 2), .rate = Le32(fmt, 4), .align = Le16(fmt, 12),
                 .bits = Le16(fmt, 14)};
    // The extensible header names its real format in the first two bytes of its sub-format.
    if (f.tag == 0xFFFE) {
        // The sub-format starts at byte 24 and is 16 bytes long, hence 40.
        if (fmt.size() < 40) return std::nullopt;
        f.tag = Le16(fmt, 24);
    }
    if (f.channels == 0 || f.rate == 0) return std::nullopt;
    return f;
}

}  // namespace

std::optional<CheckedWave> WaveFits(std::string_view image) {
    if (image.size() < 12 || image.substr(0, 4) != "RIFF" || image.substr(8, 4) != "WAVE") return std::nullopt;
    // The RIFF size may claim no more than the image holds.
    if (Le32(image, 4) > image.size() - 8) return std::nullopt;
    // The size field leaves out the tag and itself: a field of 36 ends the chunk at byte 44.
    const std::size_t end = 8 + std::size_t(Le32(image, 4));
    std::optional<WaveFormat> format;
    std::string_view formatChunk;
    std::optional<std::string_view> data;
    for (std::size_t at = 12; at + 8 <= end;) {
        const std::string_view id = image.substr(at, 4);
        const std::size_t size = Le32(image, at + 4);
        // The loop condition keeps at + 8 within end, so this subtraction cannot wrap.
        if (size > end - at - 8) return std::nullopt;
        const std::string_view body = image.substr(at + 8, size);
        if (id == "fmt ") {
            // A second format chunk refuses the image, while a second data chunk is passed over.
            if (format || !(format = ReadFormat(body))) return std::nullopt;
            formatChunk = body;
        } else if (id == "data") {
            if (!format) return std::nullopt;
            if (!data) data = body;
        }
        // Chunks are padded to an even length; the pad may be missing after the last one.
        at += 8 + size + (size & 1);
    }
    if (!data) return std::nullopt;
    return CheckedWave{*format, image.substr(0, end), formatChunk, *data};
}

std::string BareWave(const CheckedWave& wave) {
    std::string image;
    auto put32 = [&image](std::size_t value) {
        for (int i = 0; i < 4; ++i) image += char(value >> (8 * i) & 0xFF);
    };
    auto chunk = [&](std::string_view id, std::string_view body) {
        image += id;
        put32(body.size());
        image += body;
        if (body.size() & 1) image += '\0';
    };
    // Each body counts with its pad byte, so 17 bytes take 18.
    const std::size_t padded = (wave.formatChunk.size() + 1) / 2 * 2 + (wave.dataChunk.size() + 1) / 2 * 2;
    image += "RIFF";
    put32(4 + 16 + padded);
    image += "WAVE";
    chunk("fmt ", wave.formatChunk);
    chunk("data", wave.dataChunk);
    return image;
}

bool PlainWave(const WaveFormat& f) {
    const bool pcm = f.tag == 1 && (f.bits == 8 || f.bits == 16), floating = f.tag == 3 && f.bits == 32;
    // Stereo at 16 bits needs an align of 2 * 2 = 4.
    return (pcm || floating) && f.align == f.channels * (f.bits / 8);
}

}  // namespace platform

#include "platform/wave.h"

#include <cstdint>

namespace platform {

namespace {

uint32_t Le32(std::string_view b, std::size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}
uint16_t Le16(std::string_view b, std::size_t at) { return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); }

bool FormatPlays(std::string_view fmt) {
    if (fmt.size() < 16) return false;
    uint16_t tag = Le16(fmt, 0);
    const uint16_t channels = Le16(fmt, 2), bits = Le16(fmt, 14), align = Le16(fmt, 12);
    const uint32_t rate = Le32(fmt, 4);
    // The extensible header names its real format in the first two bytes of its sub-format.
    if (tag == 0xFFFE) {
        if (fmt.size() < 40) return false;
        tag = Le16(fmt, 24);
    }
    const bool pcm = tag == 1 && (bits == 8 || bits == 16), floating = tag == 3 && bits == 32;
    return (pcm || floating) && channels > 0 && rate > 0 && align == channels * (bits / 8);
}

}  // namespace

bool WaveFits(std::string_view image) {
    if (image.size() < 12 || image.substr(0, 4) != "RIFF" || image.substr(8, 4) != "WAVE") return false;
    // The RIFF size may claim no more than the image holds.
    if (Le32(image, 4) > image.size() - 8) return false;
    const std::size_t end = 8 + std::size_t(Le32(image, 4));
    bool format = false, data = false;
    for (std::size_t at = 12; at + 8 <= end;) {
        const std::string_view id = image.substr(at, 4);
        const std::size_t size = Le32(image, at + 4);
        if (size > end - at - 8) return false;
        const std::string_view body = image.substr(at + 8, size);
        if (id == "fmt ") {
            if (format || !FormatPlays(body)) return false;
            format = true;
        } else if (id == "data") {
            if (!format) return false;
            data = true;
        }
        // Chunks are padded to an even length; the pad may be missing after the last one.
        at += 8 + size + (size & 1);
    }
    return format && data;
}

}  // namespace platform

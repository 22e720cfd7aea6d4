#include "platform/wave.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

void Put(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += char(value >> (8 * i) & 0xFF);
}

std::string Chunk(const std::string& id, const std::string& body) {
    std::string c = id;
    Put(c, uint32_t(body.size()), 4);
    return c + body + (body.size() % 2 ? std::string(1, '\0') : "");
}

std::string Format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
    std::string f;
    Put(f, tag, 2), Put(f, channels, 2), Put(f, rate, 4), Put(f, rate * channels * bits / 8, 4);
    Put(f, uint32_t(channels * bits / 8), 2), Put(f, bits, 2);
    return f;
}

std::string Riff(const std::string& chunks) {
    std::string image = "RIFF";
    Put(image, uint32_t(4 + chunks.size()), 4);
    return image + "WAVE" + chunks;
}

const std::string Pcm16 = Format(1, 1, 44100, 16);
const std::string Samples(100, '\x10');

TEST(WaveFits, TakesOnlyImagesWhoseChunksLieWithinThemAndWhoseFormatPlays) {
    std::string claimsMore = Riff(Chunk("fmt ", Pcm16) + Chunk("data", Samples));
    claimsMore[claimsMore.size() - Samples.size() - 4] = char(0xF0);   // the data size's low byte
    std::string riffClaimsMore = Riff(Chunk("fmt ", Pcm16) + Chunk("data", Samples));
    riffClaimsMore[4] = char(0xFF);
    struct Case {
        const char* what;
        std::string image;
        bool fits;
    } cases[] = {
        {"PCM 16", Riff(Chunk("fmt ", Pcm16) + Chunk("data", Samples)), true},
        {"PCM 8, stereo", Riff(Chunk("fmt ", Format(1, 2, 22050, 8)) + Chunk("data", Samples)), true},
        {"float 32", Riff(Chunk("fmt ", Format(3, 1, 48000, 32)) + Chunk("data", Samples)), true},
        {"a chunk of its own before the data", Riff(Chunk("fmt ", Pcm16) + Chunk("LIST", "abc") + Chunk("data", Samples)), true},
        {"an empty data chunk", Riff(Chunk("fmt ", Pcm16) + Chunk("data", "")), true},
        {"nothing", "", false},
        {"sixteen bytes of header", Riff("").substr(0, 12) + "fmt ", false},
        {"not RIFF", "RIFX" + Riff(Chunk("fmt ", Pcm16) + Chunk("data", Samples)).substr(4), false},
        {"a data size past the end", claimsMore, false},
        {"a RIFF size past the end", riffClaimsMore, false},
        {"no format", Riff(Chunk("data", Samples)), false},
        {"data before the format", Riff(Chunk("data", Samples) + Chunk("fmt ", Pcm16)), false},
        {"no data", Riff(Chunk("fmt ", Pcm16)), false},
        {"a short format", Riff(Chunk("fmt ", Pcm16.substr(0, 14)) + Chunk("data", Samples)), false},
        {"PCM 24", Riff(Chunk("fmt ", Format(1, 1, 44100, 24)) + Chunk("data", Samples)), false},
        {"mu-law", Riff(Chunk("fmt ", Format(7, 1, 8000, 8)) + Chunk("data", Samples)), false},
        {"no channels", Riff(Chunk("fmt ", Format(1, 0, 44100, 16)) + Chunk("data", Samples)), false},
        {"a rate of 0", Riff(Chunk("fmt ", Format(1, 1, 0, 16)) + Chunk("data", Samples)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(platform::WaveFits(c.image), c.fits);
    }
}

TEST(WaveFits, EveryCutOfAGoodImageShortOfItsEndIsRefused) {
    const std::string image = Riff(Chunk("fmt ", Pcm16) + Chunk("data", Samples));
    for (std::size_t n = 0; n < image.size(); ++n) EXPECT_FALSE(platform::WaveFits(image.substr(0, n))) << n;
}

}  // namespace

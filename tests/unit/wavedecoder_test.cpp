/*
 * Builds small wave images in memory, byte by byte, and checks what DecodeWave makes of them.
 * Image lays out the header and samples with Put, and As turns the decoded bytes back into numbers
 * to compare. The last test runs the decoder under a time limit, since its failure would be an
 * endless loop.
 */
#include "platform/wavedecoder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "within.h"

namespace {

using platform::sound::DecodedWave;
using platform::sound::DecodeWave;

// Writes the lowest byte first, as RIFF stores numbers: 8000 in 4 bytes becomes 40 1F 00 00.
void Put(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += char(value >> (8 * i) & 0xFF);
}

// A mono or stereo image of one format chunk and one data chunk, the data's pad left out if asked.
std::string Image(uint16_t tag, uint16_t channels, uint16_t bits, const std::string& samples, bool pad = true) {
    std::string chunks = "fmt ";
    Put(chunks, 16, 4), Put(chunks, tag, 2), Put(chunks, channels, 2), Put(chunks, 8000, 4);
    Put(chunks, 8000u * channels * bits / 8, 4), Put(chunks, uint32_t(channels * bits / 8), 2), Put(chunks, bits, 2);
    chunks += "data";
    // The chunk size leaves out the pad byte, while the RIFF size below counts it along with the
    // four bytes of "WAVE".
    Put(chunks, uint32_t(samples.size()), 4);
    chunks += samples + (pad && samples.size() % 2 ? std::string(1, '\0') : "");
    std::string image = "RIFF";
    Put(image, uint32_t(4 + chunks.size()), 4);
    return image + "WAVE" + chunks;
}

template <class T>
std::vector<T> As(const std::string& bytes) {
    // Bytes short of a whole T at the end are dropped.
    std::vector<T> out(bytes.size() / sizeof(T));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(T));
    return out;
}

TEST(DecodeWave, GivesEveryFrameAsShortsOrFloats) {
    std::string floats;
    for (float x : {0.5f, -0.25f, 1.0f}) Put(floats, std::bit_cast<uint32_t>(x), 4);
    // The length 3 keeps the zero byte in the string. Unsigned 8-bit samples centre on 128, so
    // 0xC0 becomes (192 - 128) * 256 = 16384.
    const auto pcm8 = DecodeWave(Image(1, 1, 8, std::string("\x80\xc0\0", 3)));
    ASSERT_TRUE(pcm8);
    EXPECT_FALSE(pcm8->floating);
    EXPECT_EQ(As<int16_t>(pcm8->samples), (std::vector<int16_t>{0, 16384, -32768}));

    std::string stereo;
    for (int16_t x : {1, -1, 300, -300}) Put(stereo, uint16_t(x), 2);
    const auto pcm16 = DecodeWave(Image(1, 2, 16, stereo));
    ASSERT_TRUE(pcm16);
    EXPECT_EQ(pcm16->channels, 2);
    EXPECT_EQ(pcm16->rate, 8000);
    EXPECT_EQ(As<int16_t>(pcm16->samples), (std::vector<int16_t>{1, -1, 300, -300}));

    const auto floating = DecodeWave(Image(3, 1, 32, floats));
    ASSERT_TRUE(floating);
    EXPECT_TRUE(floating->floating);
    EXPECT_EQ(As<float>(floating->samples), (std::vector<float>{0.5f, -0.25f, 1.0f}));

    EXPECT_FALSE(DecodeWave("no wave at all"));
}

TEST(DecodeWave, ALastChunkWithoutItsPadEndsTheImage) {
    // Data whose bytes read as a list that claims 4 GiB: a seek over the missing pad that failed
    // left libsndfile at the data, walking that list for good.
    const std::string list = "LIST" + std::string(16, '\xff') + "\xf0\xff\xff\xff" + "x";
    const auto frames = Within<std::size_t>(std::chrono::seconds(10), [image = Image(1, 1, 16, list, false)] {
        const auto wave = DecodeWave(image);
        return wave ? wave->samples.size() / 2 : 0;
    });
    ASSERT_TRUE(frames) << "the decoder did not return";
    // 25 bytes hold 12 whole 16-bit frames; the odd last byte belongs to none.
    EXPECT_EQ(*frames, list.size() / 2);
}

}  // namespace

/*
 * Builds small RIFF wave images byte by byte and checks what WaveFits, PlainWave and BareWave make
 * of them. The helpers nest: Format or Extensible gives a format body, Chunk wraps a body with its
 * name and size, and Riff wraps the chunks. WaveFits comes first in each test, as the other two
 * functions work on what it returns. The damaged images start from good ones with a size byte
 * changed, a piece cut off or the chunks in another order.
 */
#include "platform/wave.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Writes the low bytes of value, lowest first, as RIFF wants them whatever the byte order of the
// machine: 44100 (0xAC44) in 4 bytes becomes 44 AC 00 00.
void Put(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += char(value >> (8 * i) & 0xFF);
}

// The size counts the body without its pad, while an odd body is still followed by one zero byte,
// so that the next chunk starts at an even offset: "abc" gets size 3 and takes 12 bytes in all.
std::string Chunk(const std::string& id, const std::string& body) {
    std::string c = id;
    Put(c, uint32_t(body.size()), 4);
    return c + body + (body.size() % 2 ? std::string(1, '\0') : "");
}

// Gives the 16 bytes of a plain format body. The byte rate and the block size are derived, so they
// agree with the other fields: one channel at 44100 with 16 bits gives 88200 bytes a second and
// blocks of 2.
std::string Format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
    std::string f;
    Put(f, tag, 2), Put(f, channels, 2), Put(f, rate, 4), Put(f, rate * channels * bits / 8, 4);
    Put(f, uint32_t(channels * bits / 8), 2), Put(f, bits, 2);
    return f;
}

// The RIFF size leaves out the first 8 bytes, the name and the size itself, but counts "WAVE",
// hence the 4.
std::string Riff(const std::string& chunks) {
    std::string image = "RIFF";
    Put(image, uint32_t(4 + chunks.size()), 4);
    return image + "WAVE" + chunks;
}

const std::string Pcm16 = Format(1, 1, 44100, 16);
const std::string Samples(100, '\x10');

// Makes a 40-byte format body: the 16 plain bytes, then a 2-byte count of 22 and the 22 bytes it
// counts (2 + 4 + 2 + 14). A cut to 38 bytes therefore leaves that count claiming more than is
// there.
std::string Extensible(uint16_t subtype, uint16_t bits) {
    std::string f = Format(0xFFFE, 2, 44100, bits);
    Put(f, 22, 2), Put(f, bits, 2), Put(f, 3, 4), Put(f, subtype, 2);
    f.append(14, '\x01');
    return f;
}

// Fits: a decoder may be given it. Plain: the system's own player takes it too.
TEST(WaveFits, TakesOnlyImagesWhoseChunksLieWithinThemAndNamesTheirFormat) {
    std::string claimsMore = Riff(Chunk("fmt ", Pcm16) + Chunk("data", Samples));
    // The samples end the image and need no pad, so their size field starts four bytes before
    // them. Its low byte goes from 0x64 to 0xF0: 240 bytes claimed where 100 follow.
    claimsMore[claimsMore.size() - Samples.size() - 4] = char(0xF0);   // the data size's low byte
    std::string riffClaimsMore = Riff(Chunk("fmt ", Pcm16) + Chunk("data", Samples));
    // The image has 144 bytes, so its true RIFF size is 136 (0x88); 0xFF claims 255.
    riffClaimsMore[4] = char(0xFF);
    // A list that claims 4 GiB, in an image whose RIFF size claims only its 36 bytes and 24 more.
    const std::string hugeList = std::string("RIFF\x3c\0\0\0WAVELIST", 16) + std::string(16, '\xff') + "\xf0\xff\xff\xff";
    struct Case {
        const char* what;
        std::string image;
        bool fits, plain;
    } cases[] = {
        {"PCM 16", Riff(Chunk("fmt ", Pcm16) + Chunk("data", Samples)), true, true},
        {"PCM 8, stereo", Riff(Chunk("fmt ", Format(1, 2, 22050, 8)) + Chunk("data", Samples)), true, true},
        {"float 32", Riff(Chunk("fmt ", Format(3, 1, 48000, 32)) + Chunk("data", Samples)), true, true},
        {"extensible PCM 16", Riff(Chunk("fmt ", Extensible(1, 16)) + Chunk("data", Samples)), true, true},
        {"a chunk of its own before the data", Riff(Chunk("fmt ", Pcm16) + Chunk("LIST", "abc") + Chunk("data", Samples)), true, true},
        {"an empty data chunk", Riff(Chunk("fmt ", Pcm16) + Chunk("data", "")), true, true},
        {"PCM 24", Riff(Chunk("fmt ", Format(1, 1, 44100, 24)) + Chunk("data", Samples)), true, false},
        {"mu-law", Riff(Chunk("fmt ", Format(7, 1, 8000, 8)) + Chunk("data", Samples)), true, false},
        {"extensible float 64", Riff(Chunk("fmt ", Extensible(3, 64)) + Chunk("data", Samples)), true, false},
        {"PCM 16 in blocks of three bytes", Riff(Chunk("fmt ", Pcm16.substr(0, 12) + std::string("\x03\0\x10\0", 4)) + Chunk("data", Samples)), true, false},
        {"nothing", "", false, false},
        {"sixteen bytes of header", Riff("").substr(0, 12) + "fmt ", false, false},
        {"not RIFF", "RIFX" + Riff(Chunk("fmt ", Pcm16) + Chunk("data", Samples)).substr(4), false, false},
        {"a data size past the end", claimsMore, false, false},
        {"a RIFF size past the end", riffClaimsMore, false, false},
        {"a list size past the end", hugeList, false, false},
        {"no format", Riff(Chunk("data", Samples)), false, false},
        {"data before the format", Riff(Chunk("data", Samples) + Chunk("fmt ", Pcm16)), false, false},
        {"two formats", Riff(Chunk("fmt ", Pcm16) + Chunk("fmt ", Pcm16) + Chunk("data", Samples)), false, false},
        {"no data", Riff(Chunk("fmt ", Pcm16)), false, false},
        {"a short format", Riff(Chunk("fmt ", Pcm16.substr(0, 14)) + Chunk("data", Samples)), false, false},
        {"a short extensible format", Riff(Chunk("fmt ", Extensible(1, 16).substr(0, 38)) + Chunk("data", Samples)), false, false},
        {"no channels", Riff(Chunk("fmt ", Format(1, 0, 44100, 16)) + Chunk("data", Samples)), false, false},
        {"a rate of 0", Riff(Chunk("fmt ", Format(1, 1, 0, 16)) + Chunk("data", Samples)), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto wave = platform::WaveFits(c.image);
        EXPECT_EQ(wave.has_value(), c.fits);
        // A refused image gives no wave, so PlainWave isn't called and the result is false; that
        // is why the refused cases all have plain false.
        EXPECT_EQ(wave && platform::PlainWave(wave->format), c.plain);
    }
}

TEST(WaveFits, HandsOnOnlyTheBytesItsRiffChunkSpans) {
    const std::string image = Riff(Chunk("fmt ", Pcm16) + Chunk("data", Samples));
    // Past the RIFF chunk's end, a list claiming 4 GiB, which a decoder that trusts it reads forever.
    const std::string trailing = image + "LIST" + std::string(20, '\xff');
    for (const std::string& whole : {image, trailing}) {
        const auto wave = platform::WaveFits(whole);
        ASSERT_TRUE(wave);
        // The image without a tail must come back whole, and the one with a tail must be cut to
        // the same bytes.
        EXPECT_EQ(wave->bytes, image);
    }
}

TEST(BareWave, KeepsTheFormatAndTheFirstDataAlone) {
    // An INFO chunk whose entry of an unknown name claims -8 bytes, which libsndfile goes round for good.
    const std::string info = Chunk("INFO", "JUNK\xf8\xff\xff\xff" + std::string("artist"));
    const std::string odd(7, '\x10');
    // Seven data bytes need a pad. Taking it off and lowering the RIFF size from 44 to 43 gives an
    // image that is consistent but ends at an odd length; BareWave is expected to put the pad back
    // and count it again.
    std::string noPad = Riff(Chunk("fmt ", Pcm16) + Chunk("data", odd));
    noPad.pop_back();
    --noPad[4];
    struct Case {
        const char* what;
        std::string image, bare;
    } cases[] = {
        {"nothing to drop", Riff(Chunk("fmt ", Pcm16) + Chunk("data", Samples)), Riff(Chunk("fmt ", Pcm16) + Chunk("data", Samples))},
        {"chunks around the data", Riff(Chunk("fmt ", Pcm16) + info + Chunk("data", Samples) + Chunk("LIST", "INFOx")),
         Riff(Chunk("fmt ", Pcm16) + Chunk("data", Samples))},
        {"a second data chunk", Riff(Chunk("fmt ", Pcm16) + Chunk("data", odd) + Chunk("data", Samples)),
         Riff(Chunk("fmt ", Pcm16) + Chunk("data", odd))},
        {"an odd last chunk without its pad", noPad, Riff(Chunk("fmt ", Pcm16) + Chunk("data", odd))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto wave = platform::WaveFits(c.image);
        ASSERT_TRUE(wave);
        EXPECT_EQ(platform::BareWave(*wave), c.bare);
    }
}

TEST(WaveFits, EveryCutOfAGoodImageShortOfItsEndIsRefused) {
    const std::string image = Riff(Chunk("fmt ", Pcm16) + Chunk("data", Samples));
    // Each cut keeps the first n bytes, from none up to one short of the end, so the sizes in its
    // headers, where they survive, claim more than is left.
    for (std::size_t n = 0; n < image.size(); ++n) EXPECT_FALSE(platform::WaveFits(image.substr(0, n)).has_value()) << n;
}

}  // namespace

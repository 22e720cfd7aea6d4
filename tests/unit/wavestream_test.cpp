/*
 * Checks that WaveStream hands out a decoded wave in pieces without loss, repetition or more
 * buffered bytes than its bound. Image has libsndfile write a test wave into memory, and Stream
 * opens a decoder on it and wraps it. The tests then play both sides by hand: Step decodes into
 * the buffer, Take empties it. The rest covers stopping, which must end reads, steps and waits,
 * and the callback for a sink that ran dry.
 */
#include "platform/wavestream.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/wavedecoder.h"
#include "within.h"

namespace {

using platform::sound::DecodeWave;
using platform::sound::MostAhead;
using platform::sound::WaveDecoder;
using platform::sound::WaveStream;

// A file in memory behind libsndfile's virtual I/O. The callbacks are static because the library
// takes plain function pointers; each finds its object through the user pointer.
struct Written {
    std::string bytes;
    sf_count_t position = 0;

    static Written& Of(void* user) { return *static_cast<Written*>(user); }
    static sf_count_t Length(void* user) { return sf_count_t(Of(user).bytes.size()); }
    static sf_count_t Tell(void* user) { return Of(user).position; }
    static sf_count_t Seek(sf_count_t offset, int whence, void* user) {
        Written& w = Of(user);
        const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? w.position : sf_count_t(w.bytes.size());
        return w.position = base + offset;
    }
    static sf_count_t Read(void* out, sf_count_t count, void* user) {
        Written& w = Of(user);
        // A position past the end makes the difference negative; the clamp turns that into a read
        // of nothing.
        const sf_count_t n = std::clamp(sf_count_t(w.bytes.size()) - w.position, sf_count_t(0), count);
        std::memcpy(out, w.bytes.data() + w.position, std::size_t(n));
        w.position += n;
        return n;
    }
    static sf_count_t Write(const void* in, sf_count_t count, void* user) {
        Written& w = Of(user);
        // Grows only when the write passes the end, so a seek back to fill in the header
        // overwrites it and keeps the samples behind it.
        if (w.position + count > sf_count_t(w.bytes.size())) w.bytes.resize(std::size_t(w.position + count));
        std::memcpy(w.bytes.data() + w.position, in, std::size_t(count));
        w.position += count;
        return count;
    }
};

// A wave image that libsndfile writes: a rising sweep in each channel, so that frames out of order
// or twice do not compare equal.
std::string Image(int subtype, int channels, int frames) {
    Written written;
    // The order is fixed by SF_VIRTUAL_IO: length, seek, read, write, tell.
    SF_VIRTUAL_IO io{&Written::Length, &Written::Seek, &Written::Read, &Written::Write, &Written::Tell};
    SF_INFO info{.samplerate = 8000, .channels = channels, .format = SF_FORMAT_WAV | subtype};
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &written);
    if (!file) return {};
    std::vector<float> samples(std::size_t(frames) * std::size_t(channels));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(0.5 * std::sin(1e-7 * double(i) * double(i) + double(i % std::size_t(channels))));
    sf_writef_float(file, samples.data(), frames);
    // Closing completes the header, so the bytes are taken only afterwards.
    sf_close(file);
    return written.bytes;
}

// Copies of a stop_source share one state, so a stop requested by the caller reaches both decoder
// and stream. Gives null if the decoder does not open.
std::unique_ptr<WaveStream> Stream(const std::string& image, std::stop_source stop = {}, std::size_t ahead = MostAhead) {
    auto decoder = WaveDecoder::Open(image, stop.get_token());
    return decoder ? std::make_unique<WaveStream>(std::move(decoder), stop, ahead) : nullptr;
}

TEST(WaveStream, GivesEveryFrameOnceAndInOrderNeverHoldingMoreThanItsBound) {
    struct Case {
        const char* name;
        int subtype, channels, frames;
        // ahead and take are in bytes; frameBytes is the size of a decoded frame, so 8-bit PCM
        // counts 2, as it comes out as shorts.
        std::size_t ahead, take, frameBytes;
    };
    const Case cases[] = {
        {"large PCM, the default bound", SF_FORMAT_PCM_16, 1, 1 << 20, MostAhead, 4096, 2},
        {"GSM, ten times its image decoded", SF_FORMAT_GSM610, 1, 320 * 3300, 10000, 777, 2},  // whole blocks
        {"float stereo, a bound below one step", SF_FORMAT_FLOAT, 2, 200000, 3000, 100, 8},
        {"three channels, a bound of no whole frames", SF_FORMAT_PCM_16, 3, 50000, 1001, 20, 6},
        {"shorter than one step", SF_FORMAT_PCM_U8, 1, 100, MostAhead, 4096, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string image = Image(c.subtype, c.channels, c.frames);
        const auto whole = DecodeWave(image);
        const auto stream = Stream(image, {}, c.ahead);
        ASSERT_TRUE(whole && stream);
        EXPECT_EQ(stream->Channels(), c.channels);
        EXPECT_EQ(stream->Floating(), c.subtype == SF_FORMAT_FLOAT);
        // A bound smaller than one frame may be raised to a single frame, or nothing could ever be
        // buffered.
        EXPECT_LE(stream->Ahead(), std::max(c.ahead, c.frameBytes));
        std::string taken;
        std::vector<char> out(c.take);
        std::size_t held = 0;
        while (!stream->Drained()) {
            // Fills the buffer until Step has no more to do, so that the check below sees it at
            // its fullest.
            while (stream->Step()) {
            }
            held = std::max(held, stream->Buffered());
            ASSERT_LE(stream->Buffered(), stream->Ahead());
            const std::size_t n = stream->Take(out.data(), out.size());
            ASSERT_EQ(n % c.frameBytes, 0u);
            taken.append(out.data(), n);
        }
        EXPECT_EQ(taken.size(), std::size_t(c.frames) * c.frameBytes);
        EXPECT_TRUE(taken == whole->samples) << "the frames differ from a whole decode";
        EXPECT_FALSE(stream->WaitForRoom());
        // Only a wave larger than the bound can show that decoding runs ahead; the 100-frame case,
        // 200 bytes in all, is left out.
        if (taken.size() > c.ahead) {
            EXPECT_GT(held, stream->Ahead() / 2) << "it never ran ahead";
        }
    }
}

TEST(WaveStream, AStoppedDecodeGivesAndReadsNothingMore) {
    // Decodes to 2 MiB, so plenty is left after the first read of 64 KiB and the 0 that follows
    // can only come from the stop.
    const std::string image = Image(SF_FORMAT_GSM610, 1, 1 << 20);
    std::stop_source stop;
    auto decoder = WaveDecoder::Open(image, stop.get_token());
    ASSERT_TRUE(decoder);
    std::vector<char> out(65536);
    EXPECT_EQ(decoder->Read(out.data(), out.size()), out.size());
    stop.request_stop();
    EXPECT_EQ(decoder->Read(out.data(), out.size()), 0u) << "the decoder read its image after the stop";

    const auto stream = Stream(image);
    ASSERT_TRUE(stream);
    while (stream->Step()) {
    }
    // The buffer still holds frames here; after the stop they are dropped, not played out, and the
    // stream counts as drained.
    stream->Stop();
    EXPECT_FALSE(stream->Step());
    EXPECT_EQ(stream->Take(out.data(), out.size()), 0u);
    EXPECT_TRUE(stream->Drained());

    std::stop_source before;
    before.request_stop();
    EXPECT_FALSE(WaveDecoder::Open(image, before.get_token())) << "a decode stopped before it began opened";
}

TEST(WaveStream, AStopWakesADecoderWaitingForRoom) {
    std::stop_source stop;
    // Shared, so that the waiting thread keeps the stream alive through its own copy.
    std::shared_ptr<WaveStream> stream = Stream(Image(SF_FORMAT_PCM_16, 1, 1 << 20), stop);
    ASSERT_TRUE(stream);
    // Without a full buffer WaitForRoom would have no reason to sleep.
    while (stream->Step()) {
    }
    auto waited = std::async(std::launch::async, [stream] { return stream->WaitForRoom(); });
    stop.request_stop();
    ASSERT_EQ(waited.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the decoder slept on";
    EXPECT_FALSE(waited.get());
}

TEST(WaveStream, ASinkThatFoundNothingIsCalledBackOnceFramesCome) {
    const auto stream = Stream(Image(SF_FORMAT_PCM_16, 1, 100000));
    ASSERT_TRUE(stream);
    int calls = 0;
    stream->OnRefill([&calls] { ++calls; });
    std::vector<char> out(1024);
    stream->Step();
    EXPECT_EQ(calls, 0) << "called back with no sink waiting";
    // The last Take, which finds nothing, is what marks the sink as waiting.
    while (stream->Take(out.data(), out.size()) > 0) {
    }
    stream->Step();
    // This second step brings no further call, as the first one already used up the wait.
    stream->Step();
    EXPECT_EQ(calls, 1);
}

}  // namespace

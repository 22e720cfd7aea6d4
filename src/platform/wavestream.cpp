/*
 * Decodes sound in steps into a ring that another thread empties. The decoder's thread alternates
 * WaitForRoom and Step while the sink calls Take; the ring, its head and size, and the ended and
 * starved flags are shared under one lock, but the decoder and scratch belong to the decoder's
 * thread alone. A stop wakes the wait and makes Take give nothing.
 */
#include "platform/wavestream.h"

#include <algorithm>
#include <cstring>

namespace platform::sound {

namespace {
constexpr std::size_t DecodeStep = 32 * 1024;   // a decode's step: short on any codec
}

// Step and ring are cut to whole frames: 6-byte frames give a step of 32768 / 6 * 6 = 32766 bytes
// and, with 262144 ahead, a ring of 8 steps, 262128.
WaveStream::WaveStream(std::unique_ptr<WaveDecoder> decoder, std::stop_source stop, std::size_t ahead)
    : decoder(std::move(decoder)), stop(std::move(stop)), rate(this->decoder->Rate()),
      channels(this->decoder->Channels()), floating(this->decoder->Floating()),
      frameBytes(this->decoder->FrameBytes()),
      step(std::max(frameBytes, std::min(DecodeStep, ahead) / frameBytes * frameBytes)), scratch(step),
      ring(std::max(step, ahead / step * step)) {}

bool WaveStream::WaitForRoom() {
    std::unique_lock hold(lock);
    const bool room = taken.wait(hold, stop.get_token(), [this] { return ended || ring.size() - size >= step; });
    if (room && !ended) return true;
    // Nothing reads the image again: it goes now, not when the sink is let go.
    if (!room) std::vector<char>().swap(ring), size = 0;
    hold.unlock();
    decoder.reset();
    std::vector<char>().swap(scratch);
    return false;
}

bool WaveStream::Step() {
    if (stop.stop_requested() || !decoder) return false;
    {
        std::lock_guard hold(lock);
        if (ended || ring.size() - size < step) return false;
    }
    // Decoded without the lock, so that a slow codec does not hold up Take.
    const std::size_t got = decoder->Read(scratch.data(), step);
    std::lock_guard hold(lock);
    if (stop.stop_requested()) return false;
    for (std::size_t done = 0; done < got;) {
        const std::size_t tail = (head + size) % ring.size();
        const std::size_t n = std::min(got - done, ring.size() - tail);
        std::memcpy(ring.data() + tail, scratch.data() + done, n);
        size += n, done += n;
    }
    ended = got < step;
    // Called with the lock held, so the callback must not call Take, Drained or Buffered, which
    // lock it too.
    if (starved && (got > 0 || ended) && refill) refill();
    starved = false;
    return true;
}

std::size_t WaveStream::Take(char* out, std::size_t want) {
    std::lock_guard hold(lock);
    if (stop.stop_requested()) return 0;
    const std::size_t n = std::min(want, size) / frameBytes * frameBytes;
    for (std::size_t done = 0; done < n;) {
        const std::size_t part = std::min(n - done, ring.size() - head);
        std::memcpy(out + done, ring.data() + head, part);
        head = (head + part) % ring.size(), size -= part, done += part;
    }
    // An empty take before the end asks Step for one refill call.
    starved = n == 0 && !ended;
    if (n > 0) taken.notify_one();
    return n;
}

void WaveStream::OnRefill(std::function<void()> call) {
    std::lock_guard hold(lock);
    refill = std::move(call);
}

bool WaveStream::Drained() const {
    std::lock_guard hold(lock);
    return stop.stop_requested() || (ended && size == 0);
}

std::size_t WaveStream::Buffered() const {
    std::lock_guard hold(lock);
    return size;
}

}  // namespace platform::sound

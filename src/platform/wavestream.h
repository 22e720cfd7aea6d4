#pragma once
// A decode that runs ahead of the sink by a bounded amount: one thread decodes into it, the sink's
// reads take from it and never wait. No toolkit.
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <vector>

#include "platform/wavedecoder.h"

namespace platform::sound {

// A fixed amount rather than a time, so that what a header claims of rate and channels cannot grow
// it: over a second of CD sound, and tens of milliseconds at the widest a device plays, which rides
// out a decoder kept waiting for the processor.
constexpr std::size_t MostAhead = 256 * 1024;

class WaveStream {
public:
    // The decoder's stop is the stream's: stopping either ends both.
    WaveStream(std::unique_ptr<WaveDecoder> decoder, std::stop_source stop, std::size_t ahead = MostAhead);

    int Rate() const { return rate; }
    int Channels() const { return channels; }
    bool Floating() const { return floating; }
    std::size_t Ahead() const { return ring.size(); }   // the bound, whole steps of whole frames

    // The decoder's side, on one thread only. Waits until a step fits: false once the decode has
    // ended or is stopped, and then lets go of the decoder and its image.
    bool WaitForRoom();
    // Decodes one step, if a whole one fits; whether it did.
    bool Step();

    // The sink's side, never waiting: whole frames, at most size bytes.
    std::size_t Take(char* out, std::size_t size);
    // Called, on the decoder's thread, when frames come after a Take found none.
    void OnRefill(std::function<void()> refill);
    // Every frame taken, or stopped.
    bool Drained() const;
    std::size_t Buffered() const;
    void Stop() { stop.request_stop(); }

private:
    std::unique_ptr<WaveDecoder> decoder;
    std::stop_source stop;
    int rate, channels;
    bool floating;
    std::size_t frameBytes, step;
    std::vector<char> scratch;

    mutable std::mutex lock;
    std::condition_variable_any taken;
    std::vector<char> ring;
    std::size_t head = 0, size = 0;
    bool ended = false, starved = false;
    std::function<void()> refill;
};

}  // namespace platform::sound

// The player under the toolkit: its decoding runs off the caller's thread, which never waits for it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "platform/testing.h"
#include "platform/winmm.h"

namespace {

void Put(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += char(value >> (8 * i) & 0xFF);
}

std::string Pcm16(std::size_t frames) {
    std::string image = "RIFF";
    Put(image, uint32_t(36 + 2 * frames), 4);
    image += "WAVEfmt ";
    for (auto [value, bytes] : {std::pair{16u, 4}, {1u, 2}, {1u, 2}, {8000u, 4}, {16000u, 4}, {2u, 2}, {16u, 2}})
        Put(image, value, bytes);
    image += "data";
    Put(image, uint32_t(2 * frames), 4);
    return image + std::string(2 * frames, '\x10');
}

TEST(Sound, TheCallReturnsWhileItsDecoderIsStillAtWork) {
    // No sound server, and none started for the test: no device, which the decoder does not wait for.
    setenv("PULSE_SERVER", "unix:/nonexistent/snowsaver-no-sound", 1);
    struct Seen {
        std::promise<std::thread::id> decoder;
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::atomic<bool> callerWaited = false;
    };
    auto seen = std::make_shared<Seen>();
    platform::testing::OnDecodeSound([seen] {
        seen->decoder.set_value(std::this_thread::get_id());
        // Bounded, so that a decoder run by the caller shows as a failure rather than a hang.
        seen->callerWaited = seen->released.wait_for(std::chrono::seconds(5)) != std::future_status::ready;
    });
    EXPECT_EQ(platform::sndPlaySoundA(Pcm16(800), platform::SND_ASYNC | platform::SND_MEMORY), 0);
    seen->release.set_value();
    platform::testing::OnDecodeSound(nullptr);
    auto decoder = seen->decoder.get_future();
    ASSERT_EQ(decoder.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "no decoder ran";
    EXPECT_NE(decoder.get(), std::this_thread::get_id());
    EXPECT_FALSE(seen->callerWaited);
}

}  // namespace

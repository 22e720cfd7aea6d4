#pragma once
// Sound: the classic desktop's one-call player.
#include <cstdint>
#include <string_view>

namespace platform {

constexpr uint32_t SND_ASYNC = 0x0001;    // return at once while the sound plays
constexpr uint32_t SND_MEMORY = 0x0004;   // the sound is a whole wave file image in memory

// Plays a wave image held in memory without waiting for it, replacing any sound that plays. The image
// is taken with its length, and its chunks are checked against it before any decoder sees it; it is
// copied, so the caller may free it at once. On Linux every format libsndfile reads from a wave file
// plays, decoded off the caller's thread; on Windows what the system's player takes.
// Nonzero when the sound was taken to play; 0 for an image whose chunks do not fit, no output device,
// or flags other than SND_ASYNC | SND_MEMORY, which is all this player does. An image that fits and
// still fails to decode plays nothing, unreported.
int sndPlaySoundA(std::string_view sound, uint32_t flags);

}  // namespace platform

#pragma once
// Sound: the classic desktop's one-call player.
#include <cstdint>
#include <string_view>

namespace platform {

constexpr uint32_t SND_ASYNC = 0x0001;    // return at once while the sound plays
constexpr uint32_t SND_MEMORY = 0x0004;   // the sound is a whole wave file image in memory

// Plays a wave image held in memory without waiting for it, replacing any sound that plays. The image
// is taken with its length, so a header that claims more cannot make the player read past it, and it
// is copied, so the caller may free it at once. Every format libsndfile reads from a wave file plays.
// Nonzero when the sound started; 0 for an image that cannot be decoded, no output device, or flags
// other than SND_ASYNC | SND_MEMORY, which is all this player does.
int sndPlaySoundA(std::string_view sound, uint32_t flags);

}  // namespace platform

// What every backend's sound does first: the tests' player, and the only request the program makes.
#include "platform/winmm.h"

#include "platform/internal.h"
#include "platform/wave.h"

namespace platform {

int sndPlaySoundA(std::string_view sound, uint32_t flags) {
    if (const auto& hook = internal::Program().soundHook) return hook(sound, flags);
    if (flags != (SND_ASYNC | SND_MEMORY)) return 0;
    const auto wave = WaveFits(sound);
    return wave ? internal::PlayWave(*wave) : 0;
}

}  // namespace platform

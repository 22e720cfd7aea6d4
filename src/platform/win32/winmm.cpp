#include "platform/winmm.h"

#include <string>

#include "platform/internal.h"
#include "platform/wave.h"
#include "platform/win32/system.h"
#include <mmsystem.h>

namespace platform {

namespace {

// The system's player reads the caller's memory while it plays and trusts the header: it is given
// only an image that fits, and the copy here, which lives until the sound is replaced or stopped.
struct Player {
    std::string image;
    void Stop() {
        if (image.empty()) return;
        // Returns once the player has let go of the image.
        ::sndPlaySoundA(nullptr, 0);
        image.clear();
    }
    ~Player() { Stop(); }
};
Player& Current() {
    static Player player;
    return player;
}

}  // namespace

namespace internal {
void StopSound() { Current().Stop(); }
}  // namespace internal

int internal::PlayWave(const CheckedWave& wave) {
    if (!PlainWave(wave.format)) return 0;
    Player& player = Current();
    player.Stop();
    // No device: silence, and no player to start.
    if (waveOutGetNumDevs() == 0) return 0;
    player.image.assign(wave.bytes);
    if (::sndPlaySoundA(player.image.data(), SND_ASYNC | SND_MEMORY | SND_NODEFAULT)) return 1;
    player.image.clear();
    return 0;
}

}  // namespace platform

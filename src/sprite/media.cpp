#include "platform/files.h"
#include "platform/winmm.h"
#include "sprite/modSPRITE.h"

namespace modSPRITE {

std::string FileText;

void PlayWaveFromMemory(const std::string& wave) {
    if (wave.empty()) return;
    platform::sndPlaySoundA(wave, platform::SND_ASYNC | platform::SND_MEMORY);
}

int16_t ReadWholeFile(const std::string& name, std::string& text) {
    try {
        char piece[1024];
        text.clear();
        platform::InputFile file(name);
        text.reserve(std::size_t(file.Size()));
        // Each piece adds just the bytes its read delivered: a short last read leaves no stale tail.
        while (!file.AtEnd()) text.append(piece, file.Read(piece, sizeof piece));
        const auto last = text.find_last_not_of(' ');
        text.erase(last == std::string::npos ? 0 : last + 1);
        text.erase(0, text.find_first_not_of(' '));
        return -1;
    } catch (const std::exception&) {
        FileText.clear();
        return 0;
    }
}

}  // namespace modSPRITE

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
        // Each piece adds just the bytes its read delivered: a short last read leaves no stale tail.
        while (!file.AtEnd()) {
            const std::size_t n = file.Read(piece, sizeof piece);
            if (n == 0) break;   // cut short while being read
            text.append(piece, n);
        }
        const auto first = text.find_first_not_of(' ');
        text = first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') - first + 1);
        return -1;
    } catch (const std::exception&) {
        FileText.clear();
        return 0;
    }
}

}  // namespace modSPRITE

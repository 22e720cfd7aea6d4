#include "settings/modefile.h"

#include "platform/error.h"
#include "platform/files.h"
#include "platform/program.h"

namespace {

constexpr std::string_view FileName = "SnowMode.dat";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::string ModeFilePathIn(std::string_view folder) {
    std::string path(folder);
    if (path.empty() || path.back() != platform::PathSeparator) path += platform::PathSeparator;
    return path += FileName;
}

// Beside the program, as designed; a build installed for many users (MODE_FILE_IN_USER_CONFIG) keeps
// it in each user's configuration folder instead, since a system folder is not the user's to write.
std::string ModeFilePath() {
#ifdef MODE_FILE_IN_USER_CONFIG
    return ModeFilePathIn(platform::App::ConfigPath() + "/snowsaver");
#else
    return ModeFilePathIn(platform::App::Path());
#endif
}

bool ModeItemParser::Feed(std::string_view piece) {
    // Keeps a finished result unchanged if more input is fed.
    if (state == State::Done) return false;
    for (char c : piece) {
        if (state == State::Blanks) {
            if (IsBlank(c)) continue;
            // No continue here: this first non-blank character is itself checked below, so a
            // leading comma ends the item with no value.
            state = State::Digits;
        }
        if (IsBlank(c) || c == ',') {
            state = State::Done;
            return false;
        }
        if (c < '0' || c > '9') {
            valid = false;
            state = State::Done;
            return false;
        }
        valid = true;
        // Capping at 256 keeps long digit strings from overflowing and still marks them as out of
        // range: "300" goes 3, 30, 256.
        value = std::min(value * 10 + unsigned(c - '0'), 256u);
    }
    return true;
}

std::optional<uint8_t> ModeItemParser::Result() const {
    if (!valid || value > 255) return std::nullopt;
    return uint8_t(value);
}

std::optional<uint8_t> ParseModeItem(std::string_view bytes) {
    ModeItemParser parser;
    parser.Feed(bytes);
    return parser.Result();
}

std::optional<uint8_t> ReadModeFile() {
    try {
#ifdef MODE_FILE_IN_USER_CONFIG
        platform::InputFile file(ModeFilePath(), platform::OwnPath{});
#else
        platform::InputFile file(ModeFilePath());
#endif
        ModeItemParser parser;
        char piece[4096];
        while (std::size_t n = file.Read(piece, sizeof piece))
            if (!parser.Feed({piece, n})) break;
        return parser.Result();
    } catch (const platform::Error&) {
        return std::nullopt;
    }
}

std::string ModeFileBytes(const std::array<bool, 5>& selected) {
    std::string bytes;
    // With index 2 selected this gives " 3 \r\n", which the parser reads back as 3; with nothing
    // selected the text is empty.
    for (int i = 0; i < 5; ++i)
        if (selected[i]) bytes += ' ' + std::to_string(i + 1) + " \r\n";
    return bytes;
}

// In a user's configuration folder nothing on the way may be another user's doing. Beside the
// program the folder is whoever can write it's, as designed, and is taken as it stands.
void WriteModeFile(const std::array<bool, 5>& selected) {
#ifdef MODE_FILE_IN_USER_CONFIG
    platform::SaveFile(ModeFilePath(), ModeFileBytes(selected), platform::OwnPath{});
#else
    platform::SaveFile(ModeFilePath(), ModeFileBytes(selected));
#endif
}

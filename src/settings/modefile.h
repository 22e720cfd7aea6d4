#pragma once
// SnowMode.dat: the one stored setting, beside the program (or, in a build for installing, in the
// user's configuration folder).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The full path of the mode file, asked for afresh at each call.
std::string ModeFilePath();
// The path rule alone: one separator between folder and name, also when the folder is the root.
std::string ModeFilePathIn(std::string_view folder);

// The first item of the mode file as 0..255, or nothing: no file, nothing but blanks, or an item
// that is not a decimal number in range. Never reports anything.
std::optional<uint8_t> ReadModeFile();

// The reading rule over bytes: blanks (space, tab, CR, LF) are skipped, the item ends at a blank,
// a comma or the end, and must be made of decimal digits alone (leading zeros fine, any length).
std::optional<uint8_t> ParseModeItem(std::string_view bytes);

// Incremental form of the rule, so a file is read only as far as its first item.
class ModeItemParser {
public:
    // Takes the next piece; false once the item is complete and nothing further matters.
    bool Feed(std::string_view piece);
    // The result once the input has ended (or Feed said it was complete).
    std::optional<uint8_t> Result() const;

private:
    enum class State { Blanks, Digits, Done } state = State::Blanks;
    bool valid = false;
    unsigned value = 0;   // saturates above 255
};

// One line " N \r\n" for each selected button, in button order; N is the index plus one.
std::string ModeFileBytes(const std::array<bool, 5>& selected);

// Replaces the mode file with the selection. A failure is a platform::Error naming the file and the
// reason, and leaves the previous file as it was.
void WriteModeFile(const std::array<bool, 5>& selected);

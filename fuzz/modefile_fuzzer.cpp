// The mode-file reader over arbitrary bytes: the whole buffer, the same bytes in pieces, and the
// same bytes as the real file must each give what a plain reading of the rule gives.
//
// Input: byte 0 holds n (mod 8), the next n bytes are piece lengths, used in turn until the
// contents run out; the rest is the contents.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "fuzz/scratch.h"
#include "platform/testing.h"
#include "settings/modefile.h"

namespace {

using fuzz::Check;

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool Digit(char c) { return c >= '0' && c <= '9'; }

struct Reading {
    std::optional<uint8_t> value;
    // The first byte from the item on that is not a digit: it settles the outcome. npos when only
    // the end of the input does.
    std::size_t settledAt;
};

// Written from the rule, not from the parser: find the item, then judge it whole.
Reading Reference(std::string_view bytes) {
    std::size_t start = 0;
    while (start < bytes.size() && Blank(bytes[start])) ++start;
    std::size_t end = start;
    while (end < bytes.size() && !Blank(bytes[end]) && bytes[end] != ',') ++end;
    std::size_t settled = start;
    while (settled < bytes.size() && Digit(bytes[settled])) ++settled;

    Reading reading{std::nullopt, settled < bytes.size() ? settled : std::string_view::npos};
    std::string_view item = bytes.substr(start, end - start);
    if (item.empty() || !std::all_of(item.begin(), item.end(), Digit)) return reading;
    while (item.size() > 1 && item.front() == '0') item.remove_prefix(1);
    if (item.size() > 3) return reading;
    const int value = std::stoi(std::string(item));
    if (value <= 255) reading.value = uint8_t(value);
    return reading;
}

// The contents cut at the given lengths in turn; lengths that are all zero give one round of empty
// pieces, then the rest whole.
std::vector<std::string_view> Pieces(std::string_view contents, const std::vector<std::size_t>& lengths) {
    std::vector<std::string_view> pieces;
    const bool advances = std::any_of(lengths.begin(), lengths.end(), [](std::size_t n) { return n > 0; });
    std::size_t at = 0;
    for (std::size_t turn = 0; turn < lengths.size() || (advances && at < contents.size()); ++turn) {
        const std::size_t length = std::min(contents.size() - at, lengths[turn % lengths.size()]);
        pieces.push_back(contents.substr(at, length));
        at += length;
    }
    if (at < contents.size()) pieces.push_back(contents.substr(at));
    return pieces;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::testing::SetAppPath(fuzz::ScratchFolder());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::string_view contents(reinterpret_cast<const char*>(data), size);
    std::vector<std::size_t> lengths;
    if (!contents.empty()) {
        const std::size_t n = std::min<std::size_t>(uint8_t(contents[0]) % 8, contents.size() - 1);
        for (std::size_t i = 1; i <= n; ++i) lengths.push_back(uint8_t(contents[i]));
        contents.remove_prefix(1 + n);
    }
    const Reading expected = Reference(contents);

    Check(ParseModeItem(contents) == expected.value, "ParseModeItem differs from the rule");

    // Feed says "complete" from the piece that holds the settling byte on, and never before.
    ModeItemParser parser;
    std::size_t fed = 0;
    for (std::string_view piece : Pieces(contents, lengths)) {
        const bool more = parser.Feed(piece);
        fed += piece.size();
        Check(more == (expected.settledAt >= fed), "Feed reports completion at the wrong piece");
    }
    Check(parser.Result() == expected.value, "ModeItemParser in pieces differs from the rule");

    fuzz::PutFile(fuzz::ScratchFolder() + "/SnowMode.dat", contents);
    Check(ReadModeFile() == expected.value, "ReadModeFile differs from the rule");
    return 0;
}

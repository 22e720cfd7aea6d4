// ReadWholeFile over arbitrary file contents: success, the bytes with spaces trimmed at both ends,
// FileText untouched. The input also names a file in a folder that does not exist: failure, and
// everything empty.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "fuzz/scratch.h"
#include "sprite/modSPRITE.h"

namespace {

using fuzz::Check;

std::string_view TrimSpaces(std::string_view bytes) {
    while (!bytes.empty() && bytes.front() == ' ') bytes.remove_prefix(1);
    while (!bytes.empty() && bytes.back() == ' ') bytes.remove_suffix(1);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string sentinel = "left from before";

    const std::string path = fuzz::ScratchFolder() + "/file";
    fuzz::PutFile(path, bytes);
    modSPRITE::FileText = sentinel;
    std::string text = "old";
    Check(modSPRITE::ReadWholeFile(path, text) == -1, "a readable file fails");
    Check(text == TrimSpaces(bytes), "the text is not the bytes trimmed of spaces");
    Check(modSPRITE::FileText == sentinel, "a success touched FileText");

    // Whatever the bytes add, the name stays under a missing folder: ".." cannot climb out of one,
    // and a NUL only shortens the name.
    const std::string missing = fuzz::ScratchFolder() + "/no such folder/" + std::string(bytes);
    text = "old";
    Check(modSPRITE::ReadWholeFile(missing, text) == 0, "a missing file reads");
    Check(text.empty(), "a failed open left text");
    Check(modSPRITE::FileText.empty(), "a failed open left FileText");
    return 0;
}

#pragma once
// Files by path. Every failure is an Error that names the file and the reason.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// A regular file open for reading, closed when the object goes.
class InputFile {
public:
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Up to size bytes from the current position; 0 only at the end.
    std::size_t Read(char* buffer, std::size_t size);
    // Whether the position has reached the end: true after the read that reaches it.
    bool AtEnd();

private:
    std::string path;
    int fd;
};

// Creates or replaces the file with exactly these bytes. The new content appears whole or not at
// all: on any failure the previous file stays as it was.
void SaveFile(const std::string& path, std::string_view bytes);

}  // namespace platform

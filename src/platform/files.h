#pragma once
// Files by path. Every failure is an Error that names the file and the reason.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

#ifndef _WIN32
// A file of the user's own, such as a setting in $XDG_CONFIG_HOME: the way to it is refused where
// another user could have put something on it (a link, a folder of theirs, one others can write).
struct OwnPath {};
#endif

// A regular file open for reading, closed when the object goes. Reads are buffered, so small
// pieces cost no more than large ones.
class InputFile {
public:
    explicit InputFile(const std::string& path);
#ifndef _WIN32
    // Not through a link, at the file or on the way to it.
    InputFile(const std::string& path, OwnPath);
#endif
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // The next size bytes, fewer only at the end.
    std::size_t Read(char* buffer, std::size_t size);
    // Whether nothing is left to read: true once the reads have reached the end.
    bool AtEnd();
    // The file's size when it was opened.
    long long Size() const { return size; }

private:
    bool Refill();

    std::string path;
    int fd;
    long long size;
    long long position = 0;   // of the next byte handed out
    std::string buffer;
    std::size_t next = 0, filled = 0;
};

// Creates or replaces the file with exactly these bytes. The new content appears whole or not at
// all: on any failure the previous file stays as it was. A link at the path is replaced by the file,
// never written through.
void SaveFile(const std::string& path, std::string_view bytes);

#ifndef _WIN32
// SaveFile along an own path, with the missing folders on the way made open to their owner alone,
// as a configuration folder is. What is checked is what is written in: nothing can be swapped on the
// way between the two.
void SaveFile(const std::string& path, std::string_view bytes, OwnPath);
#endif

}  // namespace platform

/*
 * Reads files through a buffer and supplies the error text and fresh names for file work. Read and
 * AtEnd share the unread stretch from next to filled, and call Refill once it is used up.
 */
#include "platform/files.h"

#include <algorithm>
#include <cstring>
#include <random>

#include "platform/error.h"
#include "platform/internal.h"

namespace platform {

// The buffer is the same on every system; only how it is filled (Refill) is the system's.
std::size_t InputFile::Read(char* out, std::size_t wanted) {
    if (const auto& fault = internal::Program().readFault; fault && fault(path, position))
        throw Error("cannot read file " + path + ": injected failure");
    std::size_t given = 0;
    // Wanting 10 bytes with 4 buffered copies 4, refills, then copies 6. A Refill that brings
    // nothing ends the loop with a short count.
    while (given < wanted && (next < filled || Refill())) {
        const std::size_t n = std::min(wanted - given, filled - next);
        std::memcpy(out + given, buffer.data() + next, n);
        next += n, given += n;
    }
    position += (long long)given;
    return given;
}

bool InputFile::AtEnd() { return next == filled && !Refill(); }

void internal::FailFile(const char* what, const std::string& path, const std::string& reason) {
    throw Error(std::string("cannot ") + what + " file " + path + ": " + reason);
}

std::string internal::FreshName(const std::string& path) {
    if (const auto& name = Program().freshName) return name(path);
    static std::mt19937_64 random{std::random_device{}()};
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = path + '.';
    // The minus 1 leaves out the terminating NUL. Nothing here checks that the name is unused.
    for (int i = 0; i < 6; ++i) name += letters[random() % (sizeof letters - 1)];
    return name;
}

}  // namespace platform

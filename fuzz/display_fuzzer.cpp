// The display name as the single-instance lock reads it: whatever DISPLAY holds, the same text gives
// the same identity, and the lock's names made from it fit an abstract socket address and still tell
// displays apart.
//
// Input: the DISPLAY text, up to its first NUL, where the environment would end it.
#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/check.h"
#include "platform/qt/instance.h"
#include "platform/qt/x11desktop.h"

namespace {

using fuzz::Check;
using platform::x11::DisplayIdentity;

// The largest device, inode and user leave the display the least room.
std::string LockName(int link, const std::string& identity) {
    return platform::instance::Name(~std::uint64_t(0), ~std::uint64_t(0), ~std::uint32_t(0), link, identity);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const auto* text = reinterpret_cast<const char*>(data);
    const std::string display(text, strnlen(text, size));
    const std::string identity = DisplayIdentity(display);
    Check(DisplayIdentity(display) == identity, "the identity differs from one reading to the next");
    Check(identity.find('\0') == std::string::npos, "the identity holds a NUL");

    for (int link = 0; link < platform::instance::Chain; ++link) {
        const std::string name = LockName(link, identity);
        Check(name.size() <= platform::instance::MaxName, "a lock name is longer than an address holds");
        Check(name.find('\0') == std::string::npos, "a lock name holds a NUL");
        Check(link == 0 || name != LockName(link - 1, identity), "two links share a name");
    }
    // Displays that differ only at their end, as :1 and :2 of one host do, keep names of their own
    // however long the host.
    if (!identity.empty()) {
        std::string next = identity;
        next.back() = next.back() == '0' ? '1' : '0';
        Check(LockName(0, next) != LockName(0, identity), "two displays share a lock name");
    }

    char* host = nullptr;
    int number = 0;
    if (xcb_parse_display(display.c_str(), &host, &number, nullptr)) {
        const std::string server = ":" + std::to_string(number);
        Check(identity.size() >= server.size() && identity.compare(identity.size() - server.size(),
                                                                    server.size(), server) == 0,
              "the identity does not end in the display's number");
        // The local server by either name.
        if (!*host) Check(DisplayIdentity("unix" + display) == identity, "unix:N is not :N");
    }
    std::free(host);
    return 0;
}

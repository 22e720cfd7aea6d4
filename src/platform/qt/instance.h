#pragma once
// The single-instance lock: a listening abstract socket under a name made of the executable file, the
// user and the display (on Wayland the compositor's socket, by its inode). The kernel frees the name
// with the process, even on a kill, and nothing in it comes from the folder, the home or the runtime
// directory of the start. Abstract names carry no
// permissions, so a holder counts as another copy only when the kernel says it is of the same user.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform::instance {

// The most an abstract socket name holds: the socket address's path less its leading NUL.
constexpr std::size_t MaxName = 107;

// Names tried in turn while each is held by another user: then the program runs without a lock.
constexpr int Chain = 4;

// Name `link` of the chain: the file's device and inode, the user, the link and the display, at most
// MaxName bytes. A display too long for the rest is cut and followed by a hash of it whole, so that
// two displays that share a long beginning still have names of their own.
std::string Name(std::uint64_t device, std::uint64_t inode, std::uint32_t uid, int link,
                 std::string_view display);

// Asks for the chain's names in turn whether a copy of this user holds one. When none does, the first
// name that was free is taken, and its listening socket goes to `held`: -1 when every name was someone
// else's, and then the program runs without a lock.
bool TakeFirstFree(const std::function<std::string(int link)>& name, int& held);

// Whether a copy of this executable runs on this display for this user, from the chain of Name. The
// name the first call takes is held until the process ends.
bool AnotherCopy();

// Once the toolkit runs: the connections that later starts make to ask are taken and closed as they
// come, so that the queue never fills.
void Answer();

}  // namespace platform::instance

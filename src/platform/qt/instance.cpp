#include "platform/qt/instance.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

#include "platform/qt/session.h"

namespace platform::instance {

namespace {

static_assert(MaxName == sizeof(sockaddr_un::sun_path) - 1);
static_assert(Chain <= 10, "a link is one digit, which Name leaves room for");

int listener = -1;

std::uint64_t Fnv1a(std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325;
    for (unsigned char c : text) hash = (hash ^ c) * 0x100000001b3;
    return hash;
}

struct Address {
    sockaddr_un un{};
    socklen_t length = 0;
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&un); }
};

Address Abstract(const std::string& name) {
    Address a;
    a.un.sun_family = AF_UNIX;
    std::memcpy(a.un.sun_path + 1, name.data(), name.size());
    a.length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return a;
}

enum class Holder { Us, Ours, Foreign, Unknown };

// A listener's queue holds a connection until it is accepted, so asking needs no answer from the
// holder: the kernel gives the user it listened as.
Holder Ask(int fd, const Address& a) {
    if (connect(fd, a.get(), a.length) != 0) return Holder::Unknown;
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return Holder::Foreign;
    return peer.uid == geteuid() ? Holder::Ours : Holder::Foreign;
}

// Takes the name, or finds out whose it is.
Holder Claim(const std::string& name, int& held) {
    using namespace std::chrono_literals;
    const Address a = Abstract(name);
    // A copy of ours listens a moment after its bind, so a refusal is waited out for a while: past
    // that, the name is bound by someone who does not listen. A refusal also means that the holder has
    // just gone, so each round tries the bind again.
    const auto giveUp = std::chrono::steady_clock::now() + 500ms;
    for (;;) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return Holder::Unknown;
        if (bind(fd, a.get(), a.length) == 0) {
            listen(fd, SOMAXCONN);
            held = fd;
            return Holder::Us;
        }
        if (errno != EADDRINUSE) {
            close(fd);
            return Holder::Unknown;
        }
        const Holder holder = Ask(fd, a);
        const int error = errno;
        close(fd);
        if (holder != Holder::Unknown) return holder;
        // A full queue is no copy of ours: that takes its connections as they come.
        if (error != ECONNREFUSED || std::chrono::steady_clock::now() >= giveUp) return Holder::Foreign;
        std::this_thread::sleep_for(1ms);
    }
}

// Whether a copy of ours listens on the name; one that is only now between its bind and its listen
// would have found the earlier names taken by others, as this start did not.
bool OursListens(const std::string& name) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    const bool ours = Ask(fd, Abstract(name)) == Holder::Ours;
    close(fd);
    return ours;
}

}  // namespace

std::string Name(std::uint64_t device, std::uint64_t inode, std::uint32_t uid, int link,
                 std::string_view display) {
    std::string name = "snowsaver/" + std::to_string(device) + "/" + std::to_string(inode) + "/" +
                       std::to_string(uid) + "/" + std::to_string(link) + "/";
    const std::size_t room = MaxName - name.size();
    if (display.size() <= room) return name.append(display);
    char hash[18];
    std::snprintf(hash, sizeof hash, "#%016llx", static_cast<unsigned long long>(Fnv1a(display)));
    return name.append(display.substr(0, room - (sizeof hash - 1))).append(hash);
}

bool TakeFirstFree(const std::function<std::string(int link)>& name, int& held) {
    held = -1;
    for (int link = 0; link < Chain; ++link) {
        switch (Claim(name(link), held)) {
        case Holder::Ours: return true;
        case Holder::Foreign: continue;
        case Holder::Unknown: return false;
        case Holder::Us:
            // A copy that took a later name while this one was someone else's still runs.
            for (int later = link + 1; later < Chain; ++later) {
                if (!OursListens(name(later))) continue;
                close(held);
                held = -1;
                return true;
            }
            return false;
        }
    }
    // Every name is someone else's: no one can keep the program from running.
    return false;
}

bool AnotherCopy() {
    static const bool another = [] {
        struct stat exe {};
        stat("/proc/self/exe", &exe);
        const std::string display = session::Identity();
        return TakeFirstFree(
            [&](int link) { return Name(exe.st_dev, exe.st_ino, geteuid(), link, display); }, listener);
    }();
    return another;
}

void Answer() {
    if (listener < 0) return;
    auto* notifier = new QSocketNotifier(listener, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        for (int c; (c = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) close(c);
    });
}

}  // namespace platform::instance

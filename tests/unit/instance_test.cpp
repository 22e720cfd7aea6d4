#include "platform/qt/instance.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::instance::MaxName;
using platform::instance::Name;

// The largest device, inode and user leave the least room for the display.
std::string Widest(int link, const std::string& display) {
    return Name(~std::uint64_t(0), ~std::uint64_t(0), ~std::uint32_t(0), link, display);
}

TEST(InstanceName, EveryLinkAndDisplayHasANameOfItsOwnThatFits) {
    const std::string longHost(200, 'h');
    const std::string displays[] = {
        "", ":0", ":1", "remote:10",
        // Names this long are cut: what tells them apart is beyond the cut, and at the very end.
        longHost + ":0", longHost + ":1", longHost + "x:0",
    };
    std::set<std::string> names;
    for (int link = 0; link < platform::instance::Chain; ++link) {
        for (const std::string& display : displays) {
            const std::string name = Widest(link, display);
            EXPECT_LE(name.size(), MaxName) << display;
            EXPECT_TRUE(names.insert(name).second) << "link " << link << ", " << display;
        }
    }
}

// Two users on one display each have their own chain, so that neither pushes the other along it.
TEST(InstanceName, EachUserHasNamesOfItsOwn) {
    for (int link = 0; link < platform::instance::Chain; ++link)
        for (int other = 0; other < platform::instance::Chain; ++other)
            EXPECT_NE(Name(1, 2, 0, link, ":0"), Name(1, 2, 65534, other, ":0"));
}

// Holders of this same user, as the chain meets them.
enum class Kind {
    Free,
    Copy,       // a copy that runs: it listens
    Starting,   // a copy between its bind and its listen, which comes a moment later
    Deaf,       // bound, never listening: not a copy of ours
    Full,       // listening, its queue full: a copy of ours would take what comes
};

int Socket() { return socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0); }

sockaddr_un Address(const std::string& name, socklen_t& length) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path + 1, name.data(), name.size());
    length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return a;
}

// The sockets of one case's holders, closed at its end.
struct Holders {
    std::vector<int> fds;
    std::thread late;
    ~Holders() {
        if (late.joinable()) late.join();
        for (int fd : fds) close(fd);
    }

    void Add(Kind kind, const std::string& name) {
        if (kind == Kind::Free) return;
        socklen_t length;
        const sockaddr_un a = Address(name, length);
        const int fd = Socket();
        fds.push_back(fd);
        ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&a), length), 0);
        if (kind == Kind::Copy) listen(fd, SOMAXCONN);
        if (kind == Kind::Starting) late = std::thread([fd] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            listen(fd, SOMAXCONN);
        });
        if (kind != Kind::Full) return;
        listen(fd, 0);
        for (int c = Socket();; c = Socket()) {
            fds.push_back(c);
            if (connect(c, reinterpret_cast<const sockaddr*>(&a), length) != 0) break;
        }
    }
};

std::string BoundName(int fd) {
    sockaddr_un a{};
    socklen_t length = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    return std::string(a.sun_path + 1, length - offsetof(sockaddr_un, sun_path) - 1);
}

TEST(TakeFirstFree, OnlyAListeningCopyOfThisUserTurnsAStartAway) {
    using enum Kind;
    const struct Case {
        const char* what;
        std::vector<Kind> chain;
        bool another;
        int taken;  // the link this start holds, -1 for none
    } cases[] = {
        {"nothing held", {}, false, 0},
        {"a copy", {Copy}, true, -1},
        {"a copy not yet listening", {Starting}, true, -1},
        {"a holder that never listens", {Deaf}, false, 1},
        {"a holder whose queue is full", {Full}, false, 1},
        {"a copy further along the chain", {Free, Free, Copy}, true, -1},
        {"every name held", {Full, Deaf, Full, Full}, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto name = [&](int link) {
            return "snowsaver-test/" + std::to_string(getpid()) + "/" + c.what + "/" + std::to_string(link);
        };
        Holders holders;
        for (std::size_t link = 0; link < c.chain.size(); ++link) holders.Add(c.chain[link], name(int(link)));
        int held = -2;
        EXPECT_EQ(platform::instance::TakeFirstFree(name, held), c.another);
        if (c.taken < 0) {
            EXPECT_EQ(held, -1);
        } else {
            ASSERT_GE(held, 0);
            EXPECT_EQ(BoundName(held), name(c.taken));
            close(held);
        }
    }
}

}  // namespace

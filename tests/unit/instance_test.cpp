/*
 * Tests the lock that allows one running instance per executable and compositor, using real
 * sockets in temporary folders. A Session makes the folder and socket, Take asks for the lock and
 * checks that the result and the descriptor agree, and LockFile works out the name where the lock
 * file is expected. A held lock lives as long as its descriptor, so the tests close descriptors to
 * release it.
 */
#include "platform/posix/instance.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;
using platform::instance::Lock;
using platform::instance::LockInRuntimeFolder;

// A runtime folder of this user's, with a compositor's socket in it.
struct Session {
    fs::path folder, socket;
    int listener = -1;

    explicit Session(fs::perms mode) {
        char name[] = "/tmp/snowsaver-lock-XXXXXX";
        // mkdtemp replaces the X's in place, so name must be a writable array, not a literal.
        folder = mkdtemp(name);
        socket = folder / "wayland-0";
        listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, socket.c_str());
        // Binding creates the socket file, whose device and inode numbers name the lock. Nothing
        // connects to it, so there is no listen.
        bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        // Set last, so that a restrictive mode cannot hinder creating the socket.
        fs::permissions(folder, mode);
    }
    ~Session() {
        close(listener);
        // Gives the owner full access again, which remove_all needs to empty the folder.
        fs::permissions(folder, fs::perms::owner_all);
        fs::remove_all(folder);
    }
};

// Where the lock of `key` for the session's compositor lies.
fs::path LockFile(const Session& session, const std::string& key = "1-2-3") {
    // Must build the name just as the library does, with device and inode in decimal, or the
    // planted link and the permission check would miss the real file.
    struct stat socket {};
    stat(session.socket.c_str(), &socket);
    return session.folder /
           ("snowsaver-" + key + "-" + std::to_string(socket.st_dev) + "-" + std::to_string(socket.st_ino) + ".lock");
}

// Returns the descriptor, which the caller must close when the lock is Held; for the other results
// it is negative and can be ignored.
int Take(const std::string& socket, Lock expected, const std::string& key = "1-2-3", const char* runtime = nullptr) {
    // Negative at first, so a descriptor of 0 or more can only have come from the call.
    int held = -2;
    EXPECT_EQ(LockInRuntimeFolder(socket, runtime, key, held), expected) << socket;
    EXPECT_EQ(held >= 0, expected == Lock::Held);
    return held;
}

TEST(LockInRuntimeFolder, OneHolderPerExecutableAndCompositorFreedWithItsHolder) {
    Session session(fs::perms::owner_all);
    const int first = Take(session.socket, Lock::Held);
    Take(session.socket, Lock::Taken);
    // Another spelling of the same socket is the same compositor.
    Take((session.folder / "." / "wayland-0").string(), Lock::Taken);
    // Another executable, or another compositor's socket in the same folder, holds a lock of its own.
    const int other = Take(session.socket, Lock::Held, "1-9-3");
    {
        // The same key and socket name, but another inode in another folder, so this lock is free
        // while the first is held.
        Session second(fs::perms::owner_all);
        close(Take(second.socket, Lock::Held));
    }
    close(first), close(other);
    // Succeeds only because closing the first descriptor released the lock.
    close(Take(session.socket, Lock::Held));
    EXPECT_EQ(fs::status(LockFile(session)).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST(LockInRuntimeFolder, NoneWhereAnotherCouldMakeOrHoldTheFile) {
    const struct Case {
        const char* what;
        fs::perms mode;
        std::function<void(const Session&)> plant;
    } cases[] = {
        {"a folder others can write", fs::perms::owner_all | fs::perms::others_all, nullptr},
        {"a folder others can enter", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec, nullptr},
        {"a link where the file goes", fs::perms::owner_all,
         [](const Session& s) { fs::create_symlink("/tmp/elsewhere", LockFile(s)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Session session(fs::perms::owner_all);
        // Planted while the folder still has its full owner mode; the mode under test comes after.
        if (c.plant) c.plant(session);
        fs::permissions(session.folder, c.mode);
        Take(session.socket, Lock::None);
    }
    // No socket there at all.
    Take("/tmp/snowsaver-lock-none/wayland-0", Lock::None);
    // The runtime folder stands in for a socket's folder that is not private.
    Session shared(fs::perms::owner_all | fs::perms::others_all);
    // Private, so the lock can go here when the folder of the socket is open to others. The second
    // Take finds it taken, so the fallback still excludes a second instance.
    Session own(fs::perms::owner_all);
    const int held = Take(shared.socket, Lock::Held, "1-2-3", own.folder.c_str());
    Take(shared.socket, Lock::Taken, "1-2-3", own.folder.c_str());
    close(held);
    // Neither the socket's folder nor the runtime folder is private here, so there is no lock at
    // all.
    Take(shared.socket, Lock::None, "1-2-3", shared.folder.c_str());
}

}  // namespace

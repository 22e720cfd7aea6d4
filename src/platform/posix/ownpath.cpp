#include "platform/posix/ownpath.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace platform::ownpath {

namespace {

// A folder that its group may write is still the user's alone when that group is the user's own:
// Debian gives each user a group of their name, and a umask of 002 then leaves new folders writable
// by it. Any other group's members could put a link or a folder of theirs in it.
bool UsersOwnGroup(gid_t gid) {
    if (gid != getegid()) return false;
    const passwd* user = getpwuid(geteuid());
    const group* g = getgrgid(gid);
    if (!user || !g || std::strcmp(user->pw_name, g->gr_name) != 0) return false;
    for (char** member = g->gr_mem; *member; ++member)
        if (std::strcmp(*member, user->pw_name) != 0) return false;
    return true;
}

// Why what is in this folder could be another user's doing, or nullptr.
const char* Distrust(const struct stat& st) {
    if (S_ISLNK(st.st_mode)) return "a folder on its path is a link";
    if (!S_ISDIR(st.st_mode)) return "a folder on its path is not a folder";
    if (st.st_uid != geteuid() && st.st_uid != 0) return "a folder on its path belongs to another user";
    // In a sticky folder (/tmp) nobody may rename or remove what another owns: the next step is
    // checked on its own.
    if (st.st_mode & S_ISVTX) return nullptr;
    if ((st.st_mode & S_IWOTH) || ((st.st_mode & S_IWGRP) && !UsersOwnGroup(st.st_gid)))
        return "a folder on its path can be written by others";
    return nullptr;
}

int Refuse(int fd, std::string& reason, std::string text) {
    if (fd >= 0) close(fd);
    reason = std::move(text);
    return -1;
}

std::string Errno() { return std::strerror(errno); }

}  // namespace

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

int OpenFolder(const std::string& folder, bool make, std::string& reason) {
    std::string path = folder;
    // A relative path starts where the working folder really is, and is walked from the root too.
    if (path.empty() || path[0] != '/') {
        char* here = getcwd(nullptr, 0);
        if (!here) return Refuse(-1, reason, Errno());
        path = std::string(here) + "/" + path;
        std::free(here);
    }
    int fd = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return Refuse(fd, reason, Errno());
    if (const char* why = Distrust(st)) return Refuse(fd, reason, why);
    for (std::size_t start = 0; start < path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string name = path.substr(start, end - start);
        start = end + 1;
        if (name.empty() || name == ".") continue;
        // O_PATH needs no more than the right to pass through, as a home of 0711 gives.
        int next = openat(fd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        // Open to its owner alone: the setting is nobody else's to read, and nobody else's to replace.
        if (next < 0 && errno == ENOENT && make && (mkdirat(fd, name.c_str(), 0700) == 0 || errno == EEXIST))
            next = openat(fd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) return Refuse(fd, reason, Errno());
        close(fd);
        fd = next;
        if (fstat(fd, &st) != 0) return Refuse(fd, reason, Errno());
        if (const char* why = Distrust(st)) return Refuse(fd, reason, why);
    }
    return fd;
}

}  // namespace platform::ownpath

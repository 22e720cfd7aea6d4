#include "platform/files.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <stddef.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/error.h"

namespace {

namespace fs = std::filesystem;

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void Put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A fresh folder per test, with the file to save in it and a second folder beside it for what
// links point at.
class SaveFileOnDisk : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "savefile-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        folder = root + "/program";
        elsewhere = root + "/elsewhere";
        fs::create_directory(folder);
        fs::create_directory(elsewhere);
        file = folder + "/SnowMode.dat";
    }
    void TearDown() override { fs::remove_all(root); }

    // What the save left beside the file: temporary names that outlived it.
    std::vector<std::string> Strays() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename() != "SnowMode.dat") names.push_back(entry.path().filename().string());
        return names;
    }

    std::string root, folder, elsewhere, file;
};

// Runs body in a child process and gives what it wrote to the pipe it is handed.
std::string InChild(const std::function<void(int out)>& body) {
    int pipe[2];
    if (::pipe(pipe) != 0) return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(pipe[0]);
        body(pipe[1]);
        _exit(0);
    }
    close(pipe[1]);
    std::string text;
    char piece[256];
    for (ssize_t n; (n = read(pipe[0], piece, sizeof piece)) > 0;) text.append(piece, std::size_t(n));
    close(pipe[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return text.empty() ? "child ended with " + std::to_string(status) : text;
}

// SaveFile's error text, or "saved".
std::string Save(const std::string& path, const std::string& bytes) {
    try {
        platform::SaveFile(path, bytes);
        return "saved";
    } catch (const platform::Error& e) {
        return e.what();
    }
}

void Tell(int out, const std::string& text) { (void)!write(out, text.data(), text.size()); }

TEST_F(SaveFileOnDisk, ALinkAtTheNameIsReplacedAndWhatItPointsToStaysAsItWas) {
    // As root a device node of the test's own, so that a write through it harms no real device.
    const std::string device = geteuid() == 0 ? elsewhere + "/null" : "/dev/null";
    if (geteuid() == 0) {
        ASSERT_EQ(mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    }
    const std::string bashrc = elsewhere + "/.bashrc";
    const std::string shell(3526, '#');
    Put(bashrc, shell);
    struct Case {
        const char* what;
        std::string target;
        std::function<bool()> unchanged;
    };
    const Case cases[] = {
        {"another file of the user", bashrc, [&] { return Contents(bashrc) == shell; }},
        {"a device node", device,
         [&] {
             struct stat st;
             return stat(device.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3);
         }},
        {"a file that does not exist", elsewhere + "/missing", [&] { return !fs::exists(elsewhere + "/missing"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(file);
        fs::create_symlink(c.target, file);
        EXPECT_EQ(Save(file, " 3 \r\n"), "saved");
        EXPECT_TRUE(c.unchanged()) << "written through the link";
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
        EXPECT_EQ(Contents(file), " 3 \r\n");
        EXPECT_EQ(Strays(), std::vector<std::string>{});
    }
}

// Another user plants a link to the victim's file in a shared sticky folder where the victim saves.
TEST_F(SaveFileOnDisk, ALinkOfAnotherUserInAStickyFolderIsNotWrittenThrough) {
    if (geteuid() != 0) GTEST_SKIP() << "the other user's link and the victim's files need root to make";
    const uid_t victim = 40017, planter = 65534;
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    ASSERT_EQ(chmod(folder.c_str(), 01777), 0);
    const std::string profile = elsewhere + "/.profile";
    Put(profile, "the victim's profile\n");
    ASSERT_EQ(chown(elsewhere.c_str(), victim, victim), 0);
    ASSERT_EQ(chown(profile.c_str(), victim, victim), 0);
    fs::create_symlink(profile, file);
    ASSERT_EQ(lchown(file.c_str(), planter, planter), 0);

    const std::string result = InChild([&](int out) {
        if (setgroups(0, nullptr) != 0 || setgid(victim) != 0 || setuid(victim) != 0) return Tell(out, "no victim");
        Tell(out, Save(file, " 3 \r\n"));
    });
    // The sticky folder keeps the planter's link from being replaced by the victim, so the save fails.
    EXPECT_EQ(result, "cannot write file " + file + ": operation not permitted");
    EXPECT_EQ(Contents(profile), "the victim's profile\n");
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(Strays(), std::vector<std::string>{});
}

TEST_F(SaveFileOnDisk, TheNewFileHasTheOldFilesPermissionsOrTheUmasksForANewOne) {
    struct Case {
        const char* what;
        mode_t umask, old;  // old 0: no file before
        mode_t expected;
    };
    const Case cases[] = {
        {"a new file", 027, 0, 0640},
        {"a private file stays private", 022, 0600, 0600},
        {"a shared file stays shared", 077, 0664, 0664},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(file);
        if (c.old) {
            Put(file, " 1 \r\n");
            ASSERT_EQ(chmod(file.c_str(), c.old), 0);
        }
        const mode_t before = umask(c.umask);
        EXPECT_EQ(Save(file, " 3 \r\n"), "saved");
        umask(before);
        struct stat st;
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.expected);
    }
}

// A system call this process makes from now on gets action instead of running; when flag is
// given, only the calls whose argument arg carries that flag.
struct Trap {
    long nr;
    __u32 action;
    int arg = -1;
    unsigned flag = 0;
};

Trap Refusal(long nr, int error, int arg = -1, unsigned flag = 0) {
    return {nr, SECCOMP_RET_ERRNO | __u32(error), arg, flag};
}

// The filter's listener with SECCOMP_FILTER_FLAG_NEW_LISTENER, else 0; the process ends where the
// filter cannot be set.
int Install(const std::vector<Trap>& traps, unsigned flags = 0) {
    std::vector<sock_filter> filter;
    const auto at = [](std::size_t offset) -> sock_filter { return BPF_STMT(BPF_LD | BPF_W | BPF_ABS, __u32(offset)); };
    for (const Trap& t : traps) {
        filter.push_back(at(offsetof(seccomp_data, nr)));
        if (t.arg < 0) {
            filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __u32(t.nr), 0, 1));
        } else {
            filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __u32(t.nr), 0, 3));
            filter.push_back(at(offsetof(seccomp_data, args) + 8 * std::size_t(t.arg)));
            filter.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, t.flag, 0, 1));
        }
        filter.push_back(BPF_STMT(BPF_RET | BPF_K, t.action));
    }
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog program{(unsigned short)filter.size(), filter.data()};
    const int fd = prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0
                       ? int(syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, flags, &program))
                       : -1;
    if (fd < 0) _exit(99);
    return fd;
}

// The program is killed at the worst moment of its save: with the new file complete and named,
// just as the rename that puts it in place begins. The old file or the new one stays, whole, and
// nothing beside it.
TEST_F(SaveFileOnDisk, AKillJustBeforeTheRenameLeavesNothingBesideTheFile) {
    // The rename may go on in a process of the writer's own that outlives it: this test adopts
    // such orphans, to wait for them.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    Put(file, " 1 \r\n");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        const int listener = Install({{SYS_rename, SECCOMP_RET_USER_NOTIF},
                                      {SYS_renameat, SECCOMP_RET_USER_NOTIF},
                                      {SYS_renameat2, SECCOMP_RET_USER_NOTIF}},
                                     SECCOMP_FILTER_FLAG_NEW_LISTENER);
        Tell(ready[1], std::to_string(listener));
        platform::SaveFile(file, " 2 \r\n");
        _exit(0);
    }
    close(ready[1]);
    char number[16] = {};
    ASSERT_GT(read(ready[0], number, sizeof number - 1), 0);
    close(ready[0]);
    const int process = int(syscall(SYS_pidfd_open, writer, 0));
    const int listener = int(syscall(SYS_pidfd_getfd, process, std::atoi(number), 0));
    ASSERT_GE(listener, 0);

    seccomp_notif rename{};
    ASSERT_EQ(ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &rename), 0) << "the save made no rename";
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
    // Whoever asked for the rename and is still there, now that the writer is gone, may have it.
    seccomp_notif_resp go{rename.id, 0, 0, SECCOMP_USER_NOTIF_FLAG_CONTINUE};
    ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &go);
    while (waitpid(-1, nullptr, 0) > 0) {
    }
    close(listener);
    close(process);
    prctl(PR_SET_CHILD_SUBREAPER, 0);

    const std::string now = Contents(file);
    EXPECT_TRUE(now == " 1 \r\n" || now == " 2 \r\n") << "torn: " << testing::PrintToString(now);
    EXPECT_EQ(Strays(), std::vector<std::string>{});
}

// Unnamed files are refused as file systems without them refuse them; the data failing to reach
// the disk is the failure that comes after the new file exists.
TEST_F(SaveFileOnDisk, WithOrWithoutUnnamedFilesAFailedSaveLeavesTheOldFileAndNothingBesideIt) {
    // By O_TMPFILE's bit of its own: the flag carries O_DIRECTORY too, which opening a folder uses.
    const Trap noUnnamedFiles = Refusal(SYS_openat, EOPNOTSUPP, 2, __O_TMPFILE & ~O_DIRECTORY);
    const Trap noSync = Refusal(SYS_fsync, EIO), noDataSync = Refusal(SYS_fdatasync, EIO);
    struct Case {
        const char* what;
        std::vector<Trap> refusals;
        std::string result, contents;
    };
    const Case cases[] = {
        {"unnamed files", {}, "saved", " 3 \r\n"},
        {"no unnamed files", {noUnnamedFiles}, "saved", " 3 \r\n"},
        {"unnamed files, no sync", {noSync, noDataSync}, "cannot write file " + file + ": input/output error", " 1 \r\n"},
        {"no unnamed files, no sync", {noUnnamedFiles, noSync, noDataSync}, "cannot write file " + file + ": input/output error",
         " 1 \r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put(file, " 1 \r\n");
        EXPECT_EQ(InChild([&](int out) {
                      Install(c.refusals);
                      Tell(out, Save(file, " 3 \r\n"));
                  }),
                  c.result);
        EXPECT_EQ(Contents(file), c.contents);
        EXPECT_EQ(Strays(), std::vector<std::string>{});
    }
}

}  // namespace

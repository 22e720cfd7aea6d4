/*
 * Checks how platform::SaveFile and platform::InputFile, called with OwnPath, treat the folders
 * leading to a file. Table cases build small trees of folders and links in a temporary directory,
 * some handed to another user, and return the path to use. The outcome, success or the exact error
 * text, is compared as a string. After a save the tree is also searched for anything written
 * elsewhere, since a correct message alone would not show that nothing was touched.
 */
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/files.h"

namespace {

namespace fs = std::filesystem;

const uid_t Planter = 40017;   // another user, who needs no account to own things
const std::string Profile = "the user's profile\n";

// A file that cannot be opened reads as an empty string, so a missing file fails the comparison
// with the expected bytes instead of throwing.
std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The temporary stream closes at the end of the statement, so the bytes are in the file before the
// next step looks at it.
void Put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Whether the path can be given to the other user: root may, and so may a user with sudo.
bool CanGiveAway() { return geteuid() == 0 || std::system("sudo -n true >/dev/null 2>&1") == 0; }

// Both ways act on a link itself, lchown by definition and chown through -h. Following it would
// give away base/elsewhere and leave the link with its old owner.
void Chown(const std::string& path, uid_t owner, gid_t group) {
    if (geteuid() == 0) {
        ASSERT_EQ(lchown(path.c_str(), owner, group), 0) << path;
        return;
    }
    const std::string command = "sudo -n chown -h " + std::to_string(owner) + ":" + std::to_string(group) + " '" + path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

void GiveAway(const std::string& path) { Chown(path, Planter, Planter); }

// Debian's user-private group: named after the user, with nobody else in it.
bool InOwnPrivateGroup() {
    const passwd* user = getpwuid(geteuid());
    const group* g = getgrgid(getegid());
    // A failed lookup of either the user or the group counts as no.
    return user && g && std::string(user->pw_name) == g->gr_name;
}

// Folds both outcomes into one string, so a case needs a single comparison. Exceptions of other
// types pass through and fail the test.
std::string Saved(const std::string& path, const std::string& bytes) {
    try {
        platform::SaveFile(path, bytes, platform::OwnPath{});
        return "saved";
    } catch (const platform::Error& e) {
        return e.what();
    }
}

// One tree per case in a private temporary folder: the case builds the way to its file under base;
// base/elsewhere holds what a link points at, the user's profile among it.
class OwnPathOnDisk : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "ownpath-XXXXXX").string();
        // mkdtemp replaces the X's in place, so the pattern must be writable and root is copied
        // from it afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
    }
    // Links are removed, not followed. Folders given away can go too: their parents still belong
    // to the user, and a refused save leaves them empty.
    void TearDown() override { fs::remove_all(root); }

    std::string Base() {
        const std::string base = root + "/" + std::to_string(++made);
        fs::create_directories(base + "/elsewhere");
        Put(base + "/elsewhere/.profile", Profile);
        return base;
    }

    // Every SnowMode.dat under base but the one expected, links not followed.
    static std::vector<std::string> Strays(const std::string& base, const std::string& expected) {
        // An empty expected path equals no entry, so after a refusal any SnowMode.dat counts as a
        // stray. One written through a link is found at its real place under base/elsewhere.
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(base))
            if (entry.path().filename() == "SnowMode.dat" && entry.path() != expected) found.push_back(entry.path());
        return found;
    }

    std::string root;
    int made = 0;
};

void Folder(const std::string& path, mode_t mode) {
    fs::create_directory(path);
    // The mode is set separately because creation is subject to the umask: with 022, a folder
    // meant to be 0777 would come out as 0755 and no longer test anything.
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

// The link's own path comes first here, the reverse of create_symlink's order.
void Link(const std::string& path, const std::string& target) { fs::create_symlink(target, path); }

TEST_F(OwnPathOnDisk, AWayThatAnotherUserCouldHaveChangedIsRefusedAndNothingIsWritten) {
    const std::string link = "a folder on its path is a link", theirs = "a folder on its path belongs to another user",
                      open = "a folder on its path can be written by others";
    struct Case {
        const char* what;
        bool needsAnotherUser;
        std::function<std::string(const std::string& base)> make;   // gives the file's path
        std::string reason;                                         // empty: saved
    };
    const Case cases[] = {
        {"a plain way, its folders made", false, [](auto& b) { return b + "/home/.config/snowsaver/SnowMode.dat"; }, ""},
        {"a link on the way", false,
         [](auto& b) {
             Folder(b + "/home", 0755);
             Link(b + "/home/.config", b + "/elsewhere");
             return b + "/home/.config/snowsaver/SnowMode.dat";
         },
         link},
        {"the file's folder a link", false,
         [](auto& b) {
             Link(b + "/snowsaver", b + "/elsewhere");
             return b + "/snowsaver/SnowMode.dat";
         },
         link},
        {"a folder anyone may write", false,
         [](auto& b) {
             Folder(b + "/open", 0777);
             return b + "/open/snowsaver/SnowMode.dat";
         },
         open},
        {"a sticky shared folder, passed through", false,
         [](auto& b) {
             // Differs from the refused 0777 folder by the sticky bit alone, which stops other
             // users from renaming or removing entries they do not own.
             Folder(b + "/shared", 01777);
             return b + "/shared/snowsaver/SnowMode.dat";
         },
         ""},
        {"a link in a sticky shared folder", false,
         [](auto& b) {
             Folder(b + "/shared", 01777);
             // This link belongs to the user running the test and is still refused, so ownership
             // does not excuse a link.
             Link(b + "/shared/snowsaver", b + "/elsewhere");
             return b + "/shared/snowsaver/SnowMode.dat";
         },
         link},
        {"the link at the file itself, replaced", false,
         [](auto& b) {
             Folder(b + "/snowsaver", 0700);
             // Only the last component is a link here. Saving must put a regular file in its place
             // and leave the profile it points at unchanged.
             Link(b + "/snowsaver/SnowMode.dat", b + "/elsewhere/.profile");
             return b + "/snowsaver/SnowMode.dat";
         },
         ""},
        {"a folder of another user", true,
         [](auto& b) {
             Folder(b + "/theirs", 0755);
             // Given away after the chmod, since an ordinary user can no longer change the mode of
             // a folder once it belongs to someone else.
             GiveAway(b + "/theirs");
             return b + "/theirs/snowsaver/SnowMode.dat";
         },
         theirs},
        {"a folder of another group that it may write", true,
         [](auto& b) {
             Folder(b + "/group", 0770);
             // The owner stays the user and only the group changes, so the expected reason is the
             // group's write permission, not the ownership.
             Chown(b + "/group", geteuid(), Planter);
             return b + "/group/snowsaver/SnowMode.dat";
         },
         open},
        {"another user's folder in a sticky shared folder", true,
         [](auto& b) {
             Folder(b + "/shared", 01777);
             // Both foreign and writable by anyone; the expected text shows that ownership is
             // reported ahead of the mode.
             Folder(b + "/shared/snowsaver", 0777);
             GiveAway(b + "/shared/snowsaver");
             return b + "/shared/snowsaver/SnowMode.dat";
         },
         theirs},
        {"another user's link in a sticky shared folder", true,
         [](auto& b) {
             Folder(b + "/shared", 01777);
             Link(b + "/shared/snowsaver", b + "/elsewhere");
             // For a foreign link the expected reason is that it is a link, not whose it is.
             GiveAway(b + "/shared/snowsaver");
             return b + "/shared/snowsaver/SnowMode.dat";
         },
         link},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsAnotherUser && !CanGiveAway()) {
            std::cout << "skipped \"" << c.what << "\": making another user's folder needs root, or sudo without a password\n";
            continue;
        }
        const std::string base = Base(), path = c.make(base);
        // The message holds the full path: for the second case, under root/2, it is "cannot write
        // file ", then root, then "/2/home/.config/snowsaver/SnowMode.dat: a folder on its path is
        // a link".
        EXPECT_EQ(Saved(path, " 3 \r\n"), c.reason.empty() ? "saved" : "cannot write file " + path + ": " + c.reason);
        if (c.reason.empty()) {
            // symlink_status looks at the entry itself, so a link left in place would fail here
            // even if it led to a regular file.
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
            EXPECT_EQ(Contents(path), " 3 \r\n");
        }
        EXPECT_EQ(Strays(base, c.reason.empty() ? path : ""), std::vector<std::string>{});
        EXPECT_EQ(Contents(base + "/elsewhere/.profile"), Profile);
        // Strays looks for one file name; this count also catches a folder made through the link,
        // such as elsewhere/snowsaver, with no file in it. The one entry allowed is .profile.
        EXPECT_EQ(std::distance(fs::directory_iterator(base + "/elsewhere"), {}), 1) << "written through a link";
    }
}

TEST_F(OwnPathOnDisk, AGroupThatIsTheUsersAloneMayWriteTheWay) {
    if (!InOwnPrivateGroup()) GTEST_SKIP() << "the user's group is not one of their own, as Debian gives each user";
    const std::string base = Base();
    // The same mode is refused above when the group is Planter's; here the group has the user's
    // own name.
    Folder(base + "/config", 0770);
    EXPECT_EQ(Saved(base + "/config/snowsaver/SnowMode.dat", " 2 \r\n"), "saved");
}

TEST_F(OwnPathOnDisk, TheFoldersMadeAreTheOwnersAloneWhateverTheUmask) {
    const std::string base = Base();
    // With no umask, the modes found below are those the save itself asked for. The umask belongs
    // to the whole process, so it is restored before the assertions that could leave the test
    // early.
    const mode_t before = umask(0);
    EXPECT_EQ(Saved(base + "/config/snowsaver/SnowMode.dat", " 2 \r\n"), "saved");
    umask(before);
    for (const char* folder : {"/config", "/config/snowsaver"}) {
        struct stat st;
        ASSERT_EQ(stat((base + folder).c_str(), &st), 0);
        // The mask drops the file type but keeps the setuid, setgid and sticky bits, so none of
        // those may be set either.
        EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
    }
}

// Reading falls back to the default on any failure: a link on the way is one.
TEST_F(OwnPathOnDisk, ReadingGoesThroughNoLink) {
    struct Case {
        const char* what;
        std::function<std::string(const std::string& base)> make;
        std::string reason;   // empty: read
    };
    const Case cases[] = {
        {"a plain way",
         [](auto& b) {
             Folder(b + "/snowsaver", 0700);
             Put(b + "/snowsaver/SnowMode.dat", " 4 \r\n");
             return b + "/snowsaver/SnowMode.dat";
         },
         ""},
        {"a link on the way",
         [](auto& b) {
             // A readable file really exists behind the link, so the failure cannot come from a
             // missing one.
             Put(b + "/elsewhere/SnowMode.dat", " 4 \r\n");
             Link(b + "/snowsaver", b + "/elsewhere");
             return b + "/snowsaver/SnowMode.dat";
         },
         "a folder on its path is a link"},
        {"a link at the file",
         [](auto& b) {
             Put(b + "/elsewhere/SnowMode.dat", " 4 \r\n");
             Folder(b + "/snowsaver", 0700);
             // Unlike saving, which replaces a link at the file, reading refuses it. The expected
             // reason is the system's text for ELOOP in lower case.
             Link(b + "/snowsaver/SnowMode.dat", b + "/elsewhere/SnowMode.dat");
             return b + "/snowsaver/SnowMode.dat";
         },
         "too many levels of symbolic links"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = c.make(Base());
        std::string result;
        try {
            platform::InputFile file(path, platform::OwnPath{});
            char bytes[8] = {};
            // The count returned by Read sets the length, so the five bytes of " 4 \r\n" are
            // compared without the zeros that fill the rest of the buffer.
            result.assign(bytes, file.Read(bytes, sizeof bytes));
        } catch (const platform::Error& e) {
            result = e.what();
        }
        EXPECT_EQ(result, c.reason.empty() ? " 4 \r\n" : "cannot open file " + path + ": " + c.reason);
    }
}

}  // namespace

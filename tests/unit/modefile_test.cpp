#include "settings/modefile.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX  // the C++ library for mingw defines it too
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/error.h"
#include "platform/program.h"
#include "platform/testing.h"

using namespace std::string_literals;

namespace {

struct ItemCase {
    const char* what;
    std::string bytes;
    std::optional<uint8_t> value;
};

const std::vector<ItemCase>& ItemCases() {
    static const std::vector<ItemCase> cases = {
        {"the written form", " 1 \r\n", 1},
        {"a bare digit without line end", "5", 5},
        {"blank lines ahead", "\r\n\r\n2", 2},
        {"tabs around", "\t4\t9", 4},
        {"zero is a value", "0", 0},
        {"six is a value", "6", 6},
        {"the largest value", "255", 255},
        {"leading zeros", "0003", 3},
        {"ten thousand zeros then a digit", std::string(10000, '0') + "7", 7},
        {"only the first line counts", " 4 \r\n 1 \r\n", 4},
        {"a comma ends the item", "2,5", 2},
        {"a bare CR ends the item", "3\r", 3},
        {"above 255", "256", std::nullopt},
        {"far above 255, ends past one saturation", "2560", std::nullopt},
        {"too large for any integer", "99999999999999999999999999999", std::nullopt},
        {"2^32 + 7, which wraps to 7", "4294967303", std::nullopt},
        {"2^64 + 7, which wraps to 7", "18446744073709551623", std::nullopt},
        {"negative", "-1", std::nullopt},
        {"plus sign", "+3", std::nullopt},
        {"fraction", "3.0", std::nullopt},
        {"exponent", "1e2", std::nullopt},
        {"letters", "abc", std::nullopt},
        {"digits then a letter", "5x", std::nullopt},
        {"empty", "", std::nullopt},
        {"blanks only", " \t\r\n \r\n", std::nullopt},
        {"an empty item before a comma", ",5", std::nullopt},
        {"a NUL byte", "\0"s, std::nullopt},
        {"a digit then a NUL byte", "5\0"s, std::nullopt},
    };
    return cases;
}

TEST(ParseModeItem, ReadsTheFirstItemAsADecimalNumberFrom0To255) {
    for (const ItemCase& c : ItemCases()) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ParseModeItem(c.bytes), c.value);
    }
}

TEST(ModeItemParser, FedOneByteAtATimeAgreesWithTheWholeBuffer) {
    for (const ItemCase& c : ItemCases()) {
        SCOPED_TRACE(c.what);
        ModeItemParser parser;
        // Bytes after the item keep coming: they must not change the result.
        for (char byte : c.bytes) parser.Feed(std::string_view(&byte, 1));
        EXPECT_EQ(parser.Result(), c.value);
    }
}

TEST(ModeFileBytes, WritesOneFiveByteLinePerSelectedButtonInButtonOrder) {
    struct Case {
        std::array<bool, 5> selected;
        std::string bytes;
    };
    const Case cases[] = {
        {{1, 0, 0, 0, 0}, "\x20\x31\x20\x0D\x0A"},
        {{0, 1, 0, 0, 0}, "\x20\x32\x20\x0D\x0A"},
        {{0, 0, 1, 0, 0}, "\x20\x33\x20\x0D\x0A"},
        {{0, 0, 0, 1, 0}, "\x20\x34\x20\x0D\x0A"},
        {{0, 0, 0, 0, 1}, "\x20\x35\x20\x0D\x0A"},
        {{0, 0, 0, 0, 0}, ""},
        {{0, 1, 0, 1, 0}, " 2 \r\n 4 \r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(ModeFileBytes(c.selected), c.bytes);
    }
}

TEST(ModeFilePathIn, PutsExactlyOneSeparatorBeforeTheName) {
    struct Case {
        std::string folder, path;
    };
#ifdef _WIN32
    for (const Case& c : {Case{"C:\\saver", "C:\\saver\\SnowMode.dat"}, Case{"C:\\", "C:\\SnowMode.dat"},
                          Case{"C:\\saver\\", "C:\\saver\\SnowMode.dat"}}) {
#else
    for (const Case& c : {Case{"/opt/saver", "/opt/saver/SnowMode.dat"}, Case{"/", "/SnowMode.dat"},
                          Case{"/opt/saver/", "/opt/saver/SnowMode.dat"}}) {
#endif
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(ModeFilePathIn(c.folder), c.path);
    }
}

// The program's folder is a fresh temporary one for each test.
class ModeFileOnDisk : public testing::Test {
protected:
    void SetUp() override {
#ifdef _WIN32
        // A name of its own: tests of several processes run at once.
        std::random_device random;
        folder = (std::filesystem::temp_directory_path() / ("modefile-" + std::to_string(random()))).string();
        ASSERT_TRUE(std::filesystem::create_directory(folder));
#else
        std::string pattern = (std::filesystem::temp_directory_path() / "modefile-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
#endif
        file = folder + platform::PathSeparator + "SnowMode.dat";
        platform::testing::SetAppPath(folder);
    }
    void TearDown() override {
#ifndef _WIN32
        chmod(folder.c_str(), 0700);
#endif
        std::filesystem::remove_all(folder);
    }

    void Put(const std::string& bytes) const { std::ofstream(file, std::ios::binary) << bytes; }
    std::string Contents() const {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    std::string folder;
    std::string file;
};

TEST_F(ModeFileOnDisk, PathIsTheNameInTheProgramsFolder) { EXPECT_EQ(ModeFilePath(), file); }

TEST_F(ModeFileOnDisk, ReadGivesTheFirstItemOfTheFile) {
    struct Case {
        const char* what;
        std::string bytes;
        std::optional<uint8_t> value;
    };
    const Case cases[] = {
        {"the written form", " 3 \r\n", 3},
        {"an empty file", "", std::nullopt},
        {"blanks across several reads", std::string(10000, '\n') + "2", 2},
        {"digits across several reads", std::string(10000, '0') + "4\r\n", 4},
        {"a bad item", "x3", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put(c.bytes);
        EXPECT_EQ(ReadModeFile(), c.value);
    }
}

TEST_F(ModeFileOnDisk, ReadFailsWithoutAFile) { EXPECT_EQ(ReadModeFile(), std::nullopt); }

TEST_F(ModeFileOnDisk, ReadFailsOnADirectoryOfThatName) {
    ASSERT_TRUE(std::filesystem::create_directory(file));
    EXPECT_EQ(ReadModeFile(), std::nullopt);
}

#ifndef _WIN32
TEST_F(ModeFileOnDisk, ReadFailsAtOnceOnAFifoWithoutAWriter) {
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    auto read = std::async(std::launch::async, ReadModeFile);
    if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "ReadModeFile blocked on the FIFO";
        // Be the writer, so the blocked open returns and the test can end.
        close(open(file.c_str(), O_RDWR));
    }
    EXPECT_EQ(read.get(), std::nullopt);
}
#endif

// The path is made, and then, before the opening, the file goes or becomes something else.
TEST_F(ModeFileOnDisk, ReadTakesWhatIsThereAtTheOpeningWhenTheFileChangesAfterThePathRule) {
    struct Case {
        const char* what;
        std::function<void()> change;
        std::optional<uint8_t> value;
    };
    const Case cases[] = {
        {"removed", [&] { std::filesystem::remove(file); }, std::nullopt},
        {"replaced by a folder", [&] { std::filesystem::remove(file), std::filesystem::create_directory(file); },
         std::nullopt},
#ifndef _WIN32
        {"replaced by a FIFO", [&] { std::filesystem::remove(file), mkfifo(file.c_str(), 0600); }, std::nullopt},
#endif
        {"replaced by another file", [&] { Put(" 5 \r\n"); }, 5},
        {"emptied", [&] { Put(""); }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(file);
        Put(" 2 \r\n");
        platform::testing::OnAppPath([&] {
            c.change();
            return folder;
        });
        EXPECT_EQ(ReadModeFile(), c.value);
    }
    platform::testing::SetAppPath(folder);
}

// While another process keeps swapping the file, every read gives one of the two files or a failure.
TEST_F(ModeFileOnDisk, ReadsRacingAFileThatComesAndGoesGiveAValueOrAFailure) {
    const std::string other = folder + "/other.dat";
    std::ofstream(other, std::ios::binary) << " 4 \r\n" << std::string(100000, ' ');
    auto swap = [&] {
        std::error_code ignored;
        std::filesystem::copy_file(other, file, std::filesystem::copy_options::overwrite_existing, ignored);
        std::filesystem::remove(file, ignored);
        std::ofstream(file, std::ios::binary) << "1";
        std::filesystem::remove(file, ignored);
    };
#ifdef _WIN32
    // No fork: a thread swaps instead of a process.
    std::atomic<bool> swapping = true;
    std::thread swapper([&] {
        while (swapping) swap();
    });
#else
    const pid_t swapper = fork();
    ASSERT_GE(swapper, 0);
    if (swapper == 0)
        for (;;) swap();
#endif
    // Until each outcome has come often, so the race has really been run.
    int values[256] = {}, failures = 0, reads = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (reads < 20000 || std::min({values[1], values[4], failures}) < 100) {
        if (std::chrono::steady_clock::now() > deadline) break;
        if (const auto value = ReadModeFile()) ++values[*value];
        else ++failures;
        ++reads;
    }
#ifdef _WIN32
    swapping = false;
    swapper.join();
#else
    kill(swapper, SIGKILL);
    waitpid(swapper, nullptr, 0);
#endif
    EXPECT_EQ(values[1] + values[4] + failures, reads) << "a value that neither file holds";
    EXPECT_GE(std::min({values[1], values[4], failures}), 100) << "the race was not run";
    std::cout << reads << " reads: " << values[4] << " of the long file, " << values[1] << " of the short one, "
              << failures << " failures\n";
}

#ifdef _WIN32
// Held open by another program that shares it with no one.
HANDLE HoldExclusively(const std::string& path) {
    return CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}
#else
// Whether what returns true when run by an ordinary user: root may open and write anything, so
// there it runs in a child that has become nobody.
bool AsOrdinaryUser(const std::function<bool()>& what) {
    if (geteuid() != 0) return what();
    const pid_t child = fork();
    if (child == 0) {
        const uid_t nobody = 65534;
        const bool dropped = setgroups(0, nullptr) == 0 && setresgid(nobody, nobody, nobody) == 0 &&
                             setresuid(nobody, nobody, nobody) == 0;
        _exit(dropped && what() ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
#endif

TEST_F(ModeFileOnDisk, ReadFailsOnAFileThatCannotBeOpened) {
    Put(" 1 \r\n");
#ifdef _WIN32
    const HANDLE held = HoldExclusively(file);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ReadModeFile(), std::nullopt);
    CloseHandle(held);
#else
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    ASSERT_EQ(chmod(file.c_str(), 0), 0);
    EXPECT_TRUE(AsOrdinaryUser([] { return ReadModeFile() == std::nullopt; }));
#endif
}

TEST_F(ModeFileOnDisk, WriteReplacesTheFileWithExactlyTheSelection) {
    Put("an older and much longer file\r\n 5 \r\n");
    WriteModeFile({false, false, true, false, false});
    EXPECT_EQ(Contents(), "\x20\x33\x20\x0D\x0A");
    EXPECT_EQ(ReadModeFile(), 3);
}

TEST_F(ModeFileOnDisk, WriteWithNothingSelectedLeavesAnEmptyFileThatReadsAsAFailure) {
    Put(" 1 \r\n");
    WriteModeFile({});
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(Contents(), "");
    EXPECT_EQ(ReadModeFile(), std::nullopt);
}

TEST_F(ModeFileOnDisk, WriteIntoAMissingFolderThrowsAnErrorNamingTheFile) {
    const std::string missing = folder + platform::PathSeparator + "missing";
    platform::testing::SetAppPath(missing);
    try {
        WriteModeFile({true, false, false, false, false});
        FAIL() << "no error";
    } catch (const platform::Error& e) {
        EXPECT_NE(std::string(e.what()).find(missing + platform::PathSeparator + "SnowMode.dat"), std::string::npos)
            << e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(ModeFileOnDisk, FailedWriteLeavesThePreviousFileAsItWas) {
    Put(" 4 \r\n");
#ifdef _WIN32
    // The old file cannot be replaced while another program holds it.
    const HANDLE held = HoldExclusively(file);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_THROW(WriteModeFile({true, false, false, false, false}), platform::Error);
    CloseHandle(held);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1) << "the new bytes were left behind";
#else
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    EXPECT_TRUE(AsOrdinaryUser([] {
        try {
            WriteModeFile({true, false, false, false, false});
            return false;
        } catch (const platform::Error&) {
            return true;
        }
    }));
#endif
    EXPECT_EQ(Contents(), " 4 \r\n");
}

}  // namespace

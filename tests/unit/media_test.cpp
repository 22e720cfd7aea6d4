/*
 * Checks reading a whole file into a string and playing a wave image from memory. The file tests
 * work in a temporary folder and watch both the caller's string and the shared FileText, which a
 * success must leave alone and a failure must empty. The player tests first put a recorder in the
 * player's place to see what PlayWaveFromMemory passes on, then call sndPlaySoundA with input that
 * must start nothing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/testing.h"
#include "platform/winmm.h"
#include "sprite/modSPRITE.h"
#include "within.h"

namespace {

namespace fs = std::filesystem;
using modSPRITE::FileText;
using modSPRITE::PlayWaveFromMemory;
using modSPRITE::ReadWholeFile;

class WholeFile : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("wholefile-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
        FileText = "left from before";
    }
    void TearDown() override {
        // The hook of the read failure test refers to that test's local path, so it must not stay
        // for later reads.
        platform::testing::FailReadsWhen(nullptr);
        fs::remove_all(folder);
    }
    std::string Write(const std::string& bytes) {
        const std::string path = (folder / "file").string();
        // The unnamed stream closes at the end of this statement, so the bytes are in the file
        // before its path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    fs::path folder;
};

TEST_F(WholeFile, ReadsTheBytesAndTrimsOnlySpacesAtBothEnds) {
    const std::string kilobyte(1024, 'k');
    // Letters in turn, so a piece out of place or twice shows; the file's own buffer holds 64 KiB.
    auto letters = [](std::size_t n) {
        std::string s(n, ' ');
        // 65536 % 26 is 16, so the second 64 KiB begins with 'q' where the first begins with 'a'.
        for (std::size_t i = 0; i < n; ++i) s[i] = char('a' + i % 26);
        return s;
    };
    struct Case {
        std::string bytes, text;
    } cases[] = {
        {"", ""},
        {"   ", ""},
        {"  two  words  ", "two  words"},
        {"\tline\r\n", "\tline\r\n"},
        {" \t x \n ", "\t x \n"},
        {std::string("a\0b\xff", 4), std::string("a\0b\xff", 4)},
        {kilobyte, kilobyte},
        {kilobyte + "!", kilobyte + "!"},
        {kilobyte + "  ", kilobyte},
        {std::string(3000, 'z') + " ", std::string(3000, 'z')},
        {letters(65535), letters(65535)},
        {letters(65536), letters(65536)},
        {letters(65537), letters(65537)},
        {" " + letters(3 * 65536 + 100) + "  ", letters(3 * 65536 + 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes.size() << " bytes");
        std::string text = "old";
        // -1 is success and 0 failure; the old text must go even when the file is empty.
        EXPECT_EQ(ReadWholeFile(Write(c.bytes), text), -1);
        EXPECT_EQ(text, c.text);
    }
    EXPECT_EQ(FileText, "left from before");
}

TEST_F(WholeFile, AFileThatCannotBeOpenedFailsWithEverythingEmpty) {
    for (const std::string& name : {(folder / "no such folder" / "file").string(), folder.string()}) {
        SCOPED_TRACE(name);
        FileText = "left from before";
        std::string text = "old";
        EXPECT_EQ(ReadWholeFile(name, text), 0);
        EXPECT_EQ(text, "");
        EXPECT_EQ(FileText, "");
    }
    EXPECT_FALSE(fs::exists(folder / "no such folder"));
}

TEST_F(WholeFile, AReadThatFailsMidFileKeepsThePiecesSoFarUntrimmed) {
    // 1 + 1023 + 1024 + 1 makes 2049 bytes, so failing from offset 2048 loses only the 'c'; the
    // leading space that stays shows that trimming was skipped.
    const std::string path = Write(" " + std::string(1023, 'a') + std::string(1024, 'b') + "c");
    platform::testing::FailReadsWhen([&](const std::string& p, long long offset) { return p == path && offset >= 2048; });
    std::string text;
    EXPECT_EQ(ReadWholeFile(path, text), 0);
    EXPECT_EQ(text, " " + std::string(1023, 'a') + std::string(1024, 'b'));
    EXPECT_EQ(FileText, "");
}

TEST(PlayWave, HandsTheImageToThePlayerAsynchronouslyFromMemoryUnlessItIsEmpty) {
    std::vector<std::pair<std::string, uint32_t>> calls;
    platform::testing::OnPlaySound([&](std::string_view sound, uint32_t flags) {
        calls.emplace_back(sound, flags);
        return 1;
    });
    PlayWaveFromMemory("");
    EXPECT_TRUE(calls.empty());
    // The length keeps the inner NUL from ending the string: 11 characters and the literal's
    // closing NUL make 12.
    const std::string image("RIFF\0\x01\xffWAVE", 12);
    PlayWaveFromMemory(image);
    // The recorder refers to the local calls, so it goes before an ASSERT can leave the test.
    platform::testing::OnPlaySound(nullptr);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, image);
    EXPECT_EQ(calls[0].second, 5u);
}

TEST(PlayWave, APlayerGivenNoWaveOrOtherFlagsStartsNothing) {
    struct Case {
        std::string sound;
        uint32_t flags;
    } cases[] = {
        {"junk that is no wave file", 5},
        {std::string("RIFF\xff\xff\xff\x7fWAVEfmt ", 16), 5},   // a header that claims far more than it holds
        {"", 5},
        {"RIFF", 1},   // from a file name, or waiting for the end: not this player's
        {"RIFF", 4},
        // A list that claims 4 GiB, which libsndfile walks for good.
        {std::string("RIFF\x3c\0\0\0WAVELIST", 16) + std::string(16, '\xff') + "\xf0\xff\xff\xff", 5},
    };
    for (const Case& c : cases) {
        // The call has its own copy of the case, so it needs nothing of this loop if it outlasts
        // the ten seconds.
        const auto started = Within<int>(std::chrono::seconds(10), [c] { return platform::sndPlaySoundA(c.sound, c.flags); });
        ASSERT_TRUE(started) << "no answer for " << c.sound;
        EXPECT_EQ(*started, 0) << c.sound;
    }
}

}  // namespace

// SaveFile on Windows: the new file it makes beside the old one, and what a kill of the writer leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/testing.h"
#include "platform/win32/system.h"

namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void Put(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// SaveFile's error text, or "saved".
std::string Save(const fs::path& path, const std::string& bytes) {
    try {
        platform::SaveFile(path.string(), bytes);
        return "saved";
    } catch (const platform::Error& e) {
        return e.what();
    }
}

// Wine 8 neither makes links (CreateSymbolicLinkW says it did and makes none) nor removes them
// (DeleteFileW removes what a link points to): there the links are Unix ones, made and removed by
// a shell. Wine gives a Unix program no handle to wait on, so the shell leaves a mark when done.
using UnixName = char*(CDECL*)(const wchar_t*);
const auto unixName = reinterpret_cast<UnixName>(
    reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));

std::wstring Unix(const fs::path& path) {
    const char* name = unixName(path.c_str());
    return L"'" + platform::win32::Wide(name ? name : "") + L"'";
}

void Shell(const std::wstring& script) {
    const fs::path done = fs::temp_directory_path() / ("done-" + std::to_string(std::random_device{}()));
    std::wstring command = L"/bin/sh -c \"" + script + L"; : >" + Unix(done) + L"\"";
    STARTUPINFOW startup{sizeof startup};
    PROCESS_INFORMATION shell{};
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &shell));
    for (int waited = 0; !fs::exists(done); waited += 10) {
        ASSERT_LT(waited, 30000) << "the shell did not end";
        Sleep(10);
    }
    fs::remove(done);
}

void MakeLink(const fs::path& link, const fs::path& target) {
    if (!unixName) {
        ASSERT_TRUE(CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE));
        return;
    }
    Shell(L"ln -s " + Unix(target) + L" " + Unix(link));
}

// A fresh folder per test, and a second folder beside the program's for what links point at.
class SaveFileOnDisk : public testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("savefile-" + std::to_string(std::random_device{}()));
        elsewhere = root / "elsewhere";
        fs::create_directories(elsewhere);
    }
    void TearDown() override {
        platform::testing::NameNewFilesWith({});
        if (unixName) Shell(L"rm -rf " + Unix(root));
        else fs::remove_all(root);
    }

    // A folder of the program's, with nothing in it yet.
    fs::path Program(const std::string& name = "program") const {
        fs::create_directory(root / name);
        return root / name;
    }
    // What is in the folder besides the file and the names given.
    static std::vector<std::string> Strays(const fs::path& folder, std::vector<std::string> kept = {}) {
        kept.push_back("SnowMode.dat");
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            if (std::find(kept.begin(), kept.end(), entry.path().filename().string()) == kept.end())
                names.push_back(entry.path().filename().string());
        return names;
    }

    fs::path root, elsewhere;
};

// A save writes no file but its own: not one that holds the first name it tries for its new file,
// nor one that a link there or at the path points to.
TEST_F(SaveFileOnDisk, ASaveWritesNoFileButItsOwn) {
    const fs::path profile = elsewhere / "profile";
    const std::string kept = "the user's profile\r\n";
    struct Case {
        const char* what;
        std::function<void(const fs::path& folder)> lay;
        std::function<bool(const fs::path& folder)> unchanged;
    };
    const Case cases[] = {
        {"the first name taken by a file", [](const fs::path& folder) { Put(folder / "taken", "another file"); },
         [](const fs::path& folder) { return Contents(folder / "taken") == "another file"; }},
        {"the first name taken by a link to another file of the user",
         [&](const fs::path& folder) { MakeLink(folder / "taken", profile); },
         [&](const fs::path& folder) { return Contents(profile) == kept && Contents(folder / "taken") == kept; }},
        {"the path a link to another file of the user",
         [&](const fs::path& folder) {
             fs::remove(folder / "SnowMode.dat");
             MakeLink(folder / "SnowMode.dat", profile);
         },
         [&](const fs::path&) { return Contents(profile) == kept; }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = Program("program" + std::to_string(n++));
        Put(profile, kept);
        Put(folder / "SnowMode.dat", " 1 \r\n");
        c.lay(folder);
        int asked = 0;
        platform::testing::NameNewFilesWith([&](const std::string&) {
            return (folder / (asked++ ? "free" : "taken")).string();
        });
        EXPECT_EQ(Save(folder / "SnowMode.dat", " 3 \r\n"), "saved");
        EXPECT_TRUE(c.unchanged(folder)) << "another file was written";
        EXPECT_EQ(Contents(folder / "SnowMode.dat"), " 3 \r\n");
        EXPECT_EQ(Strays(folder, {"taken"}), std::vector<std::string>{});
    }
}

// The writer, a process of its own, is killed with its new file whole on the disk, just before the
// file would take the path: the old file stays, and nothing beside it.
TEST_F(SaveFileOnDisk, AKillOfTheWriterJustBeforeTheFileTakesThePathLeavesTheOldFileAlone) {
    const fs::path folder = Program(), file = folder / "SnowMode.dat";
    Put(file, " 1 \r\n");
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE said, says;
    ASSERT_TRUE(CreatePipe(&said, &says, &inherited, 0));
    SetHandleInformation(said, HANDLE_FLAG_INHERIT, 0);
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\" --save-and-wait \"" + file.wstring() + L"\"";
    STARTUPINFOW startup{sizeof startup};
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = says;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION writer;
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &writer));
    CloseHandle(says);

    // Its new file's name, once the file is complete; nothing if it ended first.
    std::string name;
    char c;
    for (DWORD n; ReadFile(said, &c, 1, &n, nullptr) && n == 1 && c != '\n';) name += c;
    if (!name.empty() && name.back() == '\r') name.pop_back();
    EXPECT_FALSE(name.empty()) << "the writer did not stop before its file took the path";
    EXPECT_TRUE(!name.empty() && fs::exists(name)) << "no new file while the writer waits";
    TerminateProcess(writer.hProcess, 9);
    WaitForSingleObject(writer.hProcess, INFINITE);
    CloseHandle(writer.hProcess);
    CloseHandle(writer.hThread);
    CloseHandle(said);

    EXPECT_EQ(Contents(file), " 1 \r\n");
    EXPECT_EQ(Strays(folder), std::vector<std::string>{});
}

}  // namespace

int main(int argc, char** argv) {
    // The writer of the kill: it saves, says its new file's name once every byte is on the disk, and
    // waits there to be killed.
    if (argc == 3 && std::string(argv[1]) == "--save-and-wait") {
        platform::testing::OnNewFileWritten([](const std::string& name) {
            std::cout << name << std::endl;
            Sleep(INFINITE);
        });
        platform::SaveFile(argv[2], " 2 \r\n");
        return 0;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

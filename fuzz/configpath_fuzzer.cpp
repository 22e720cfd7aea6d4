// The configuration folder's rule over arbitrary XDG_CONFIG_HOME and HOME, and the walk to the
// setting along the folder it gives: a way through a link, a file or a folder anyone may write is
// refused, any other is written at exactly its place, and nothing is ever written through a link.
//
// Input: byte 0 holds flags (1: XDG_CONFIG_HOME set, 2: HOME set, 4: XDG_CONFIG_HOME placed in the
// fuzzer's tree, 8: HOME placed there); then XDG_CONFIG_HOME's text up to the first NUL, then HOME's.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "fuzz/scratch.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/program.h"

namespace {

using fuzz::Check;
namespace fs = std::filesystem;

const std::string& Tree() {
    static const std::string tree = fuzz::ScratchFolder() + "/tree";
    return tree;
}

// A link to a folder, a file, a folder anyone may write and a sticky one with a link in it.
void Plant() {
    std::error_code ignored;
    fs::remove_all(Tree(), ignored);
    const std::string& t = Tree();
    for (const char* folder : {"", "/elsewhere", "/open", "/sticky"}) fs::create_directory(t + folder);
    chmod((t + "/open").c_str(), 0777);
    chmod((t + "/sticky").c_str(), 01777);
    fs::create_directory_symlink(t + "/elsewhere", t + "/link");
    fs::create_directory_symlink(t + "/elsewhere", t + "/sticky/link");
    fuzz::PutFile(t + "/file", "");
}

// Written from the rule: an absolute XDG_CONFIG_HOME without its trailing separators, else the
// home's .config, the account's home standing in for an unset or empty one.
std::string Reference(const std::optional<std::string>& xdg, const std::optional<std::string>& home) {
    if (xdg && !xdg->empty() && (*xdg)[0] == '/') {
        const std::size_t last = xdg->find_last_not_of('/');
        return last == std::string::npos ? "/" : xdg->substr(0, last + 1);
    }
    std::string folder = home && !home->empty() ? *home : getpwuid(getuid())->pw_dir;
    return folder + (folder.ends_with('/') ? "" : "/") + ".config";
}

// What the walk must say of the folder, found by looking at each step as a path: the reason for a
// refusal, "" for a way that is sound, nothing where the rule does not say (a name too long).
std::optional<std::string> Expected(const std::string& folder) {
    std::string at;
    bool made = false;   // from a missing step on, the rest is made
    for (std::size_t start = 1; start <= folder.size();) {
        std::size_t end = std::min(folder.find('/', start), folder.size());
        const std::string name = folder.substr(start, end - start);
        start = end + 1;
        if (name.empty() || name == ".") continue;
        if (name.size() > 255 || at.size() + name.size() > 4000) return std::nullopt;
        at += "/" + name;
        struct stat st;
        if (made || (made = lstat(at.c_str(), &st) != 0)) continue;
        if (S_ISLNK(st.st_mode)) return "a folder on its path is a link";
        if (!S_ISDIR(st.st_mode)) return "a folder on its path is not a folder";
        if ((st.st_mode & S_IWOTH) && !(st.st_mode & S_ISVTX)) return "a folder on its path can be written by others";
    }
    return "";
}

void Walk(const std::string& config) {
    const std::string folder = config + "/snowsaver", path = folder + "/SnowMode.dat";
    const std::optional<std::string> expected = Expected(folder);
    std::string result = "saved";
    try {
        platform::SaveFile(path, " 3 \r\n", platform::OwnPath{});
    } catch (const platform::Error& e) {
        result = e.what();
    }
    Check(fs::is_empty(Tree() + "/elsewhere"), "written through a link");
    if (!expected) return;
    if (expected->empty()) {
        Check(result == "saved", "a sound way refused");
        struct stat st;
        Check(lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode), "saved, but not at its place");
    } else {
        Check(result == "cannot write file " + path + ": " + *expected, "refused for another reason or not at all");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const uint8_t flags = data[0];
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t nul = std::min(rest.find('\0'), rest.size());
    std::string xdgText(rest.substr(0, nul)), homeText(nul < rest.size() ? rest.substr(nul + 1) : "");
    homeText = homeText.substr(0, homeText.find('\0'));
    if (flags & 4) xdgText = Tree() + "/" + xdgText;
    if (flags & 8) homeText = Tree() + "/" + homeText;
    const std::optional<std::string> xdg = flags & 1 ? std::optional(xdgText) : std::nullopt;
    const std::optional<std::string> home = flags & 2 ? std::optional(homeText) : std::nullopt;
    xdg ? setenv("XDG_CONFIG_HOME", xdg->c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
    home ? setenv("HOME", home->c_str(), 1) : unsetenv("HOME");

    const std::string config = platform::App::ConfigPath();
    Check(config == Reference(xdg, home), "ConfigPath differs from the rule");

    // Only inside the tree, and without a step back, which the path-wise look above cannot follow.
    if (!config.starts_with(Tree() + "/") || config.find("/..") != std::string::npos) return 0;
    Plant();
    Walk(config);
    return 0;
}

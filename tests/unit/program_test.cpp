/*
 * Checks which configuration folder App::ConfigPath picks from XDG_CONFIG_HOME, HOME and the
 * account's home directory. Each case sets or removes both variables through guards that restore
 * them when the round ends, so no case sees the values of another.
 */
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/program.h"

namespace {

// Sets or removes a variable for the test, and puts back what was there.
class Variable {
public:
    Variable(const char* name, std::optional<std::string> value) : name(name) {
        // Copied, since setenv may overwrite what getenv points to; no value means the variable
        // was unset, which differs from empty.
        if (const char* old = std::getenv(name)) before = old;
        value ? setenv(name, value->c_str(), 1) : unsetenv(name);
    }
    ~Variable() { before ? setenv(name, before->c_str(), 1) : unsetenv(name); }

private:
    // Only the pointer is kept, so the name must outlive the object, as a string literal does.
    const char* name;
    std::optional<std::string> before;
};

TEST(ConfigPath, FollowsTheXdgRuleWithTheHomeAndThenTheAccountAsFallbacks) {
    const std::string account = getpwuid(getuid())->pw_dir;
    struct Case {
        const char* name;
        std::optional<std::string> xdg, home;
        std::string path;
    } cases[] = {
        {"absolute XDG_CONFIG_HOME", "/srv/conf", "/home/u", "/srv/conf"},
        {"its trailing separators dropped", "/srv/conf//", "/home/u", "/srv/conf"},
        {"empty: the home's .config", "", "/home/u", "/home/u/.config"},
        {"unset", std::nullopt, "/home/u", "/home/u/.config"},
        {"relative: ignored, as the rule says", "conf", "/home/u/", "/home/u/.config"},
        {"no home: the account's", std::nullopt, std::nullopt, account + (account.ends_with('/') ? "" : "/") + ".config"},
        {"an empty home: the account's", "", "", account + (account.ends_with('/') ? "" : "/") + ".config"},
    };
    for (const auto& c : cases) {
        Variable xdg("XDG_CONFIG_HOME", c.xdg), home("HOME", c.home);
        EXPECT_EQ(platform::App::ConfigPath(), c.path) << c.name;
    }
}

}  // namespace

/*
 * Sets DISPLAY to different spellings and checks the identity read from it: the screen number and
 * a "unix" host are dropped, while a remote host and the display number stay. An unset variable
 * gives an empty identity.
 */
#include "platform/qt/x11desktop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// One copy runs per display: every way of naming one display gives one identity, and two displays two.
TEST(DisplayIdentity, NamesTheServerNotTheScreenOrTheWayThere) {
    const struct Case {
        std::optional<std::string> display;
        std::string identity;
    } cases[] = {
        {":0", ":0"},
        {":0.0", ":0"},
        {":0.1", ":0"},
        {"unix:0", ":0"},
        {"unix:0.0", ":0"},
        {":1", ":1"},
        {":12.3", ":12"},
        {"remote:10", "remote:10"},
        {"remote:10.0", "remote:10"},
        {std::nullopt, ""},
    };
    const char* kept = std::getenv("DISPLAY");
    // Copied, because setenv may make the pointer from getenv invalid; the old value is put back
    // after the loop for the tests that follow.
    const std::optional<std::string> before = kept ? std::optional<std::string>(kept) : std::nullopt;
    for (const auto& c : cases) {
        if (c.display) setenv("DISPLAY", c.display->c_str(), 1);
        else unsetenv("DISPLAY");
        EXPECT_EQ(platform::x11::DisplayIdentity(), c.identity) << c.display.value_or("(unset)");
    }
    if (before) setenv("DISPLAY", before->c_str(), 1);
    else unsetenv("DISPLAY");
}

}  // namespace

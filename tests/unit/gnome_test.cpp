/*
 * Feeds IdleDelay sample outputs of gsettings and compares the optional number of seconds it
 * gives.
 */
#include <gtest/gtest.h>

#include "platform/dbus/gnome.h"

using namespace std::chrono_literals;

TEST(GnomeIdleDelay, IsTheNumberGsettingsPrintsAndNoneForNeverOrOddText) {
    struct Case {
        const char* said;
        std::optional<std::chrono::seconds> delay;
    } cases[] = {
        {"uint32 300\n", 300s},
        {"uint32 4294967295\n", 4294967295s},
        {"600", 600s},
        {"uint32 0\n", std::nullopt},   // never
        {"uint32 4294967296\n", std::nullopt},
        {"uint32 -1\n", std::nullopt},
        {"uint32 30 seconds\n", std::nullopt},
        {"", std::nullopt},
        {"No such schema “org.gnome.desktop.session”\n", std::nullopt},
    };
    // The rows pin the 32-bit limit: 4294967295 is still a delay, while one more gives none, as do
    // a sign and trailing words.
    for (const Case& c : cases) EXPECT_EQ(platform::dbus::IdleDelay(c.said), c.delay) << c.said;
}

/*
 * Checks how the idle program reads its command line and settles its idle time. ParseArguments
 * gives a variant: Options when all arguments are good, otherwise a line of text saying what is
 * wrong. Good and bad command lines therefore have a table each, and each test asserts which
 * alternative is held before reading it. IdleTime is then tested on its own with ready-made
 * values.
 */
#include <gtest/gtest.h>

#include "idle/modIDLE.h"

using namespace std::chrono_literals;
using modIDLE::Options;

TEST(IdleArguments, TakeTheIdleTimeAndTheSaverInEitherSpelling) {
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::chrono::seconds> seconds;
        std::optional<std::string> saver;
    } cases[] = {
        {{}, std::nullopt, std::nullopt},
        {{"--seconds", "3"}, 3s, std::nullopt},
        {{"--seconds=600", "--saver", "/opt/s"}, 600s, "/opt/s"},
        {{"--saver=/a b", "--seconds", "32767"}, 32767s, "/a b"},
        {{"--seconds", "5", "--seconds", "7"}, 7s, std::nullopt},   // the last one counts, as for most programs
    };
    for (const Case& c : cases) {
        const auto parsed = modIDLE::ParseArguments(c.arguments);
        // The message is evaluated only when the assertion fails, which is when the variant holds
        // the text.
        ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << std::get<std::string>(parsed);
        // An option that was not given has to stay nullopt, so that IdleTime can tell it from a
        // chosen value.
        EXPECT_EQ(std::get<Options>(parsed).seconds, c.seconds);
        EXPECT_EQ(std::get<Options>(parsed).saver, c.saver);
    }
}

TEST(IdleArguments, NameWhatIsWrong) {
    struct Case {
        std::vector<std::string> arguments;
        // Only a part of the line is compared, so the wording around it may change.
        const char* named;   // in the line said
    } cases[] = {
        {{"--second", "3"}, "unknown option '--second'"},
        {{"-s"}, "unknown option '-s'"},
        {{"/s"}, "unknown option '/s'"},
        {{"--seconds"}, "--seconds needs a value"},
        {{"--seconds", "0"}, "not '0'"},
        {{"--seconds", "-5"}, "not '-5'"},
        {{"--seconds", "3s"}, "not '3s'"},
        {{"--seconds", " 3"}, "not ' 3'"},
        {{"--seconds", "32768"}, "from 1 to 32767"},
        {{"--seconds", "99999999999999999999"}, "not '99999999999999999999'"},
        {{"--seconds="}, "not ''"},
        {{"--saver"}, "--saver needs a value"},
        {{"--saver="}, "--saver needs a path"},
        {{"--help=yes"}, "unknown option '--help=yes'"},
    };
    for (const Case& c : cases) {
        const auto parsed = modIDLE::ParseArguments(c.arguments);
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.named;
        EXPECT_NE(std::get<std::string>(parsed).find(c.named), std::string::npos) << std::get<std::string>(parsed);
    }
}

TEST(IdleTime, TheOptionThenTheDesktopsThenFiveMinutes) {
    EXPECT_EQ(modIDLE::IdleTime(3s, 600s), 3s);
    EXPECT_EQ(modIDLE::IdleTime(std::nullopt, 600s), 600s);
    EXPECT_EQ(modIDLE::IdleTime(std::nullopt, std::nullopt), 300s);
    // A desktop delay of zero counts as none and falls through to the five minutes.
    EXPECT_EQ(modIDLE::IdleTime(std::nullopt, 0s), 300s);
    // A day, 86400 s, is cut to 32767 s, the same upper bound that --seconds accepts.
    EXPECT_EQ(modIDLE::IdleTime(std::nullopt, 86400s), 32767s);   // what every desktop can count
}

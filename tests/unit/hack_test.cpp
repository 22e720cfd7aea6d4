/*
 * Checks how command-line arguments and the value of XSCREENSAVER_WINDOW turn into a choice of
 * window and an optional mode. ParseWindowId reads one id or gives nothing; ParseArguments gives
 * either Options or a line of error text, and the tests first check which of the two it holds. The
 * environment is passed in as a plain argument, null when unset, so no test changes the process's
 * own.
 */
#include "hack/modHACK.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using modHACK::Options;
using modHACK::ParseArguments;
using modHACK::ParseWindowId;
using modHACK::Target;

TEST(ParseWindowId, DecimalOrHexAfter0xAndNothingElse) {
    struct Case {
        std::string text;
        std::optional<uint32_t> id;
    };
    // 27262979 and 0x1a00003 are the same number. 4294967295 is the largest id that fits 32 bits,
    // so one more is refused rather than wrapped to 0. Zero is refused too, as X uses it for no
    // window, and "1a" shows that hex digits need the prefix.
    const Case cases[] = {
        {"27262979", 27262979}, {"0x1a00003", 0x1a00003}, {"0X1A00003", 0x1a00003}, {"0xffffffff", 0xffffffff},
        {"4294967295", 0xffffffff}, {"0", std::nullopt}, {"0x0", std::nullopt}, {"", std::nullopt},
        {"0x", std::nullopt}, {"4294967296", std::nullopt}, {"0x100000000", std::nullopt}, {"12abc", std::nullopt},
        {"-5", std::nullopt}, {"+5", std::nullopt}, {" 5", std::nullopt}, {"5 ", std::nullopt}, {"1a", std::nullopt},
        {"0x-1", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE('"' + c.text + '"');
        EXPECT_EQ(ParseWindowId(c.text), c.id);
    }
}

TEST(ParseArguments, TheWindowComesFromTheIdThenOwnThenTheEnvironmentThenTheRoot) {
    struct Case {
        std::vector<std::string> arguments;
        const char* environment;
        Target target;
        uint32_t window;
    };
    // An empty variable counts as unset. An explicit id beats both the variable and --window, and
    // --window beats --root even when --root comes later. One dash or two make no difference.
    const Case cases[] = {
        {{"--root"}, "0x400001", Target::Given, 0x400001},   // as xscreensaver runs a hack
        {{"-root"}, "4194305", Target::Given, 0x400001},
        {{}, "0x400001", Target::Given, 0x400001},           // mate-screensaver sets only the variable
        {{"--root"}, nullptr, Target::Root, 0},
        {{"--root"}, "", Target::Root, 0},
        {{"-window-id", "0x600002"}, "0x400001", Target::Given, 0x600002},   // a settings preview
        {{"--window-id", "123"}, nullptr, Target::Given, 123},
        {{"--window"}, "0x400001", Target::Own, 0},
        {{"-window", "--root"}, nullptr, Target::Own, 0},
        {{"--window", "-window-id", "7"}, nullptr, Target::Given, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments) + " XSCREENSAVER_WINDOW=" + (c.environment ? c.environment : "(unset)"));
        const auto parsed = ParseArguments(c.arguments, c.environment);
        // The message is evaluated only when the check fails; on success the variant holds
        // Options, and asking it for the string would throw.
        ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << std::get<std::string>(parsed);
        const Options& options = std::get<Options>(parsed);
        EXPECT_EQ(options.target, c.target);
        // Window has a meaning only for a given target, so the zeros in the other rows are not
        // compared.
        if (c.target == Target::Given) {
            EXPECT_EQ(options.window, c.window);
        }
        EXPECT_FALSE(options.mode);
    }
}

TEST(ParseArguments, ModeIsOneToFiveAndLastOneCounts) {
    for (int mode = 1; mode <= 5; ++mode) {
        const auto parsed = ParseArguments({"--root", "--mode", std::to_string(mode)}, "0x400001");
        ASSERT_TRUE(std::holds_alternative<Options>(parsed));
        EXPECT_EQ(std::get<Options>(parsed).mode, mode);
    }
    // The variable "1" is a valid window id here, so the modes alone decide the outcome.
    const auto twice = ParseArguments({"-mode", "1", "--root", "--mode", "4"}, "1");
    ASSERT_TRUE(std::holds_alternative<Options>(twice));
    EXPECT_EQ(std::get<Options>(twice).mode, 4);
}

TEST(ParseArguments, WhatCannotBeUsedIsOneLineThatSaysWhy) {
    struct Case {
        std::vector<std::string> arguments;
        const char* environment;
        std::string says;
    };
    // A bad id is an error even when the variable holds a good one: "zz" does not fall back to
    // 0x400001. The mode must be exactly one digit, so "03" fails although its value is in range.
    // "---root" shows that no more than two dashes are accepted.
    const Case cases[] = {
        {{}, nullptr, "no window to draw on"},
        {{}, "", "no window to draw on"},
        {{"--root"}, "window", "XSCREENSAVER_WINDOW is not a window id: 'window'"},
        {{"-window-id"}, nullptr, "-window-id needs a window id"},
        {{"-window-id", "0"}, nullptr, "not a window id: '0'"},
        {{"-window-id", "zz"}, "0x400001", "not a window id: 'zz'"},
        {{"--root", "--mode"}, "1", "--mode takes 1 to 5"},
        {{"--root", "--mode", "0"}, "1", "--mode takes 1 to 5"},
        {{"--root", "--mode", "6"}, "1", "--mode takes 1 to 5"},
        {{"--root", "--mode", "03"}, "1", "--mode takes 1 to 5"},
        {{"--root", "--mode", "x"}, "1", "--mode takes 1 to 5"},
        {{"/s"}, "1", "unknown option '/s'"},
        {{"--root", "--fps"}, "1", "unknown option '--fps'"},
        {{"---root"}, "1", "unknown option '---root'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const auto parsed = ParseArguments(c.arguments, c.environment);
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
        const std::string& line = std::get<std::string>(parsed);
        // Only the start is compared, so a message may go on with further detail as long as it
        // stays on one line.
        EXPECT_TRUE(line.starts_with(c.says)) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos);
    }
}

}  // namespace

/*
 * Checks how StartFor picks a start from a flag for another running copy and a text. One table
 * pairs each text with the answer due when no other copy runs. The first test uses both columns;
 * the second reuses only the texts, since a running copy must turn each answer into Nothing.
 */
#include "startup/modMAIN.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using modMAIN::Start;
using modMAIN::StartFor;

struct Case {
    std::string text;
    Start start;
};

const Case cases[] = {
    {"/s", Start::Saver},       {"/S", Start::Saver},
    {"/s:", Start::Nothing},    {"/s1", Start::Nothing},    {"/sx", Start::Nothing},
    {"/S ", Start::Nothing},    {" /s", Start::Nothing},    {"s", Start::Nothing},
    {"/c", Start::Settings},    {"/C", Start::Settings},    {"/c:1234", Start::Settings},
    {"/cabc", Start::Settings}, {"/C x", Start::Settings},  {"", Start::Settings},
    {"c", Start::Nothing},      {"/", Start::Nothing},      {" /c", Start::Nothing},
    {"/p 1234", Start::Nothing}, {"/a 1234", Start::Nothing}, {"/P", Start::Nothing},
    {"/x", Start::Nothing},
    // What a screen-saver framework hands a hack is no business of this program's.
    {"-root", Start::Nothing},  {"--root", Start::Nothing}, {"-window-id 0x400001", Start::Nothing},
};

TEST(StartFor, SaverOnlyForExactlySlashSSettingsForSlashCOrNothing) {
    for (const Case& c : cases) {
        // The quotes make an empty text, or a space at either end, visible in a failure message.
        SCOPED_TRACE('"' + c.text + '"');
        EXPECT_EQ(StartFor(false, c.text), c.start);
    }
}

TEST(StartFor, AnotherCopyRunningStartsNothingWhateverTheText) {
    for (const Case& c : cases) {
        SCOPED_TRACE('"' + c.text + '"');
        EXPECT_EQ(StartFor(true, c.text), Start::Nothing);
    }
}

}  // namespace

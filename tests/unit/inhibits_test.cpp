/*
 * Exercises the table of idle inhibits, in which a caller's bus name gets a cookie from Add and
 * gives it back through Remove. RemoveCaller drops everything a name holds at once. Add returns an
 * empty optional when the caller or the whole table is at its bound, and the last two tests fill
 * the table to reach each of these.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/dbus/inhibits.h"

using platform::dbus::Inhibits;

TEST(Inhibits, CookiesAreNeverZeroNorGivenTwiceAcrossTheWrap) {
    // Starting at UINT32_MAX - 2, the four cookies are UINT32_MAX - 1, UINT32_MAX, then 1 and 2:
    // the wrap steps over 0.
    Inhibits table(UINT32_MAX - 2);
    std::set<uint32_t> seen;
    for (int i = 0; i < 4; ++i) {
        const auto cookie = table.Add(i % 2 ? ":1.1" : ":1.2");
        ASSERT_TRUE(cookie);
        EXPECT_NE(*cookie, 0u);
        EXPECT_TRUE(seen.insert(*cookie).second) << *cookie;
    }
    EXPECT_EQ(seen, (std::set<uint32_t>{UINT32_MAX - 1, UINT32_MAX, 1, 2}));
}

TEST(Inhibits, OnlyTheHolderEndsAnInhibit) {
    Inhibits table;
    const uint32_t a = *table.Add(":1.1");
    const uint32_t b = *table.Add(":1.2");
    struct Case {
        uint32_t cookie;
        const char* caller;
        bool ends;
    } cases[] = {
        {a, ":1.2", false},   // another's cookie
        {7, ":1.1", false},   // nobody's
        {0, ":1.1", false},
        {a, ":1.1", true},
        {a, ":1.1", false},   // already ended
    };
    // The rows share one table and run in order: the last expects false only because the row
    // before it ended the same cookie.
    for (const Case& c : cases) EXPECT_EQ(table.Remove(c.cookie, c.caller), c.ends) << c.cookie << " " << c.caller;
    EXPECT_EQ(table.HeldBy(":1.2"), 1u);
    EXPECT_TRUE(table.Remove(b, ":1.2"));
    EXPECT_TRUE(table.Empty());
}

TEST(Inhibits, AClosedConnectionEndsAllItsCallerHeldAndNoOther) {
    Inhibits table;
    for (int i = 0; i < 3; ++i) table.Add(":1.1");
    // The name ":1.10" begins with ":1.1", so matching by prefix would wrongly end this inhibit
    // too.
    const uint32_t other = *table.Add(":1.10");
    table.RemoveCaller(":1.1");
    table.RemoveCaller(":1.99");   // held nothing
    EXPECT_EQ(table.HeldBy(":1.1"), 0u);
    EXPECT_FALSE(table.Empty());
    EXPECT_TRUE(table.Remove(other, ":1.10"));
}

TEST(Inhibits, ACallerPastItsBoundIsRefusedAndOthersAreNot) {
    Inhibits table;
    std::optional<uint32_t> last;
    // The assignment inside the assertion tests that a cookie came back and keeps the latest for
    // the Remove below.
    for (std::size_t i = 0; i < Inhibits::PerCaller; ++i) ASSERT_TRUE(last = table.Add(":1.1"));
    EXPECT_FALSE(table.Add(":1.1"));
    EXPECT_TRUE(table.Add(":1.2"));
    // One given back makes room for one.
    ASSERT_TRUE(table.Remove(*last, ":1.1"));
    EXPECT_TRUE(table.Add(":1.1"));
    EXPECT_FALSE(table.Add(":1.1"));
}

TEST(Inhibits, ManyCallersTogetherStopAtTheTotal) {
    Inhibits table;
    std::size_t given = 0;
    // Each caller takes up to PerCaller before the next name starts, so it is the total that stops
    // ":2.0", which holds nothing yet.
    for (std::size_t caller = 0; given < Inhibits::Total; ++caller)
        for (std::size_t i = 0; i < Inhibits::PerCaller && given < Inhibits::Total; ++i, ++given)
            ASSERT_TRUE(table.Add(":1." + std::to_string(caller)));
    EXPECT_FALSE(table.Add(":2.0"));
    // The first caller filled its share, so dropping it frees room under the total.
    table.RemoveCaller(":1.0");
    EXPECT_TRUE(table.Add(":2.0"));
}

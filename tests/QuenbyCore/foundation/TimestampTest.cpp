#include <gtest/gtest.h>

#include "QuenbyCore/foundation/Timestamp.h"

using quenby::Timestamp;

TEST(Timestamp, FormatsUtcWholeSecondsDroppingFraction) {
    struct Case {
        double unix;
        const char* text;
    } cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {1740821400.750, "2025-03-01T09:30:00Z"},  // fraction dropped, not rounded
        {1709164800, "2024-02-29T00:00:00Z"},      // leap day
        {-0.5, "1969-12-31T23:59:59Z"},            // towards minus infinity
        {4102444799, "2099-12-31T23:59:59Z"},
    };
    for (const auto& c : cases) EXPECT_EQ(quenby::formatISO8601(Timestamp::fromUnixSeconds(c.unix)), c.text) << c.unix;
}

TEST(Timestamp, ParsesStrictlyWhatItWrites) {
    EXPECT_EQ(quenby::parseISO8601("2025-03-01T09:30:00Z"), Timestamp::fromWholeUnixSeconds(1740821400));
    EXPECT_EQ(quenby::parseISO8601("2025-03-01T17:30:00+08:00"), Timestamp::fromWholeUnixSeconds(1740821400));
    EXPECT_EQ(quenby::parseISO8601("2025-03-01T04:30:00-05:00"), Timestamp::fromWholeUnixSeconds(1740821400));
    const char* rejected[] = {
        "2025-03-01T09:30:00.750Z",  // fractions are not what the encoder writes
        "2025-03-01T09:30:00",       // no zone
        "2025-03-01 09:30:00Z",
        "2025-02-29T00:00:00Z",  // not a leap year
        "2025-13-01T00:00:00Z",
        "2025-03-01T24:00:00Z",
        "2025-03-01T09:30:00Zjunk",
        "",
        "１９７０-01-01T00:00:00Z",
    };
    for (const char* text : rejected) EXPECT_FALSE(quenby::parseISO8601(text).has_value()) << text;
}

TEST(Timestamp, RoundTripKeepsWholeSecondsOnly) {
    const Timestamp t = Timestamp::fromUnixSeconds(1740821400.999);
    auto back = quenby::parseISO8601(quenby::formatISO8601(t));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, t.truncatedToSeconds());
    EXPECT_NE(*back, t);
}

TEST(Timestamp, ReferenceDateAndDayNumbers) {
    EXPECT_EQ(Timestamp::fromReferenceSeconds(0), Timestamp::fromWholeUnixSeconds(978307200));
    EXPECT_DOUBLE_EQ(Timestamp::fromWholeUnixSeconds(978307260).referenceSeconds(), 60);
    EXPECT_EQ(quenby::unixDayNumber(Timestamp::fromWholeUnixSeconds(86399)), 0);
    EXPECT_EQ(quenby::unixDayNumber(Timestamp::fromWholeUnixSeconds(86400)), 1);
    EXPECT_EQ(quenby::unixDayNumber(Timestamp::fromWholeUnixSeconds(-1)), -1);
}

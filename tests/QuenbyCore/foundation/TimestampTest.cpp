#include <gtest/gtest.h>

#include <limits>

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

TEST(Timestamp, ReadsOnlyInstantsItCanWriteBack) {
    const struct {
        const char* text;
        const char* written;  // none: refused
    } cases[] = {
        {"0001-01-01T00:00:00Z", "0001-01-01T00:00:00Z"},
        {"0001-01-01T08:00:00+08:00", "0001-01-01T00:00:00Z"},
        {"9999-12-31T23:59:59Z", "9999-12-31T23:59:59Z"},
        {"9999-12-31T23:59:59+00:01", "9999-12-31T23:58:59Z"},
        {"0000-01-01T08:00:02+08:03", nullptr},  // year 0
        {"0000-12-31T23:59:59-01:00", nullptr},  // year 0, even when UTC is in year 1
        {"0001-01-01T07:59:59+08:00", nullptr},  // before year 1 in UTC
        {"9999-12-31T23:59:59-00:01", nullptr},  // after 9999 in UTC
        {"9999-12-31T23:00:00-23:59", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto read = quenby::parseISO8601(c.text);
        if (!c.written) {
            EXPECT_FALSE(read.has_value());
            continue;
        }
        ASSERT_TRUE(read.has_value());
        EXPECT_TRUE(quenby::isISO8601Writable(*read));
        EXPECT_EQ(quenby::formatISO8601(*read), c.written);
        EXPECT_EQ(quenby::parseISO8601(quenby::formatISO8601(*read)), read);
    }
}

TEST(Timestamp, ArithmeticOnOutsideValuesSaturates) {
    const Timestamp largest = Timestamp::fromMicroseconds(std::numeric_limits<int64_t>::max());
    const Timestamp smallest = Timestamp::fromMicroseconds(std::numeric_limits<int64_t>::min());
    const Timestamp now = Timestamp::fromWholeUnixSeconds(1'800'000'000);
    EXPECT_EQ(now.addingSeconds(9.222e12), largest);
    EXPECT_EQ(now.addingSeconds(1e300), largest);
    EXPECT_EQ(now.addingSeconds(std::numeric_limits<double>::infinity()), largest);
    EXPECT_EQ(now.addingSeconds(-9.3e12), smallest);
    EXPECT_EQ(now.addingSeconds(-std::numeric_limits<double>::infinity()), smallest);
    EXPECT_EQ(now.addingSeconds(std::numeric_limits<double>::quiet_NaN()), now);
    EXPECT_EQ(largest.addingSeconds(1), largest);
    EXPECT_EQ(smallest.addingSeconds(-1), smallest);
    EXPECT_EQ(largest.addingSeconds(-1).microseconds(), std::numeric_limits<int64_t>::max() - 1'000'000);
    EXPECT_EQ(Timestamp::fromUnixSeconds(1e19), largest);
    EXPECT_EQ(Timestamp::fromUnixSeconds(-1e19), smallest);
    EXPECT_EQ(Timestamp::fromReferenceSeconds(std::numeric_limits<double>::quiet_NaN()), Timestamp());
    EXPECT_EQ(Timestamp::fromWholeUnixSeconds(std::numeric_limits<int64_t>::max()), largest);
    EXPECT_EQ(Timestamp::fromWholeUnixSeconds(std::numeric_limits<int64_t>::min()), smallest);
    EXPECT_EQ(smallest.truncatedToSeconds(), smallest);
    EXPECT_DOUBLE_EQ(largest.secondsSince(smallest), 18'446'744'073'709.551615);
    EXPECT_DOUBLE_EQ(smallest.secondsSince(largest), -18'446'744'073'709.551615);
    // The ends are written as the nearest instant the text holds, so they read back.
    EXPECT_EQ(quenby::formatISO8601(largest), "9999-12-31T23:59:59Z");
    EXPECT_EQ(quenby::formatISO8601(smallest), "0001-01-01T00:00:00Z");
    EXPECT_FALSE(quenby::isISO8601Writable(largest));
}

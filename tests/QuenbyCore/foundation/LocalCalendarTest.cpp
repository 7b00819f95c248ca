#include <gtest/gtest.h>

#include "QuenbyCore/foundation/LocalCalendar.h"
#include "QuenbyCore/foundation/LocalTimeZone.h"

using namespace quenby;

namespace {

Timestamp at(const char* iso) { return parseISO8601(iso).value(); }

}  // namespace

// Days and hours by each zone's wall clock; an identifier ICU does not know
// reads as UTC; instants before 1970 fall on the day before, not toward zero.
TEST(LocalCalendar, DaysAndHoursByTheZonesWallClock) {
    const struct {
        const char* time;
        std::string zone;
        CalendarDay day;
        int hour;
    } cases[] = {
        {"2026-09-30T16:30:00Z", "Asia/Shanghai", {2026, 10, 1, 5}, 0},  // a Thursday, just past midnight
        {"2026-09-30T16:30:00Z", "UTC", {2026, 9, 30, 4}, 16},
        {"2026-09-30T16:30:00Z", "America/New_York", {2026, 9, 30, 4}, 12},
        {"2026-09-30T16:30:00Z", "Nowhere/Land", {2026, 9, 30, 4}, 16},
        {"2026-03-08T07:30:00Z", "America/New_York", {2026, 3, 8, 1}, 3},  // an hour past the spring gap
        {"2026-01-04T23:59:59Z", "UTC", {2026, 1, 4, 1}, 23},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LocalCalendar::day(at(c.time), c.zone), c.day) << c.time << " " << c.zone;
        EXPECT_EQ(LocalCalendar::hour(at(c.time), c.zone), c.hour) << c.time << " " << c.zone;
    }
    const Timestamp justBefore1970 = Timestamp::fromMicroseconds(-1);
    EXPECT_EQ(LocalCalendar::day(justBefore1970, "UTC"), (CalendarDay{1969, 12, 31, 4}));
    EXPECT_EQ(LocalCalendar::hour(justBefore1970, "UTC"), 23);
}

// Midnights counted in calendar days, not in 24-hour steps: the days a zone
// changes its offset are 23 or 25 hours long, and a midnight the zone skips
// gives way to the first moment of the day.
TEST(LocalCalendar, StartOfDayCountsCalendarDays) {
    const struct {
        const char* time;
        std::string zone;
        int daysBefore;
        const char* start;
    } cases[] = {
        {"2026-09-30T16:30:00Z", "Asia/Shanghai", 0, "2026-09-30T16:00:00Z"},
        {"2026-09-30T16:30:00Z", "Asia/Shanghai", 1, "2026-09-29T16:00:00Z"},
        {"2026-09-30T16:30:00Z", "Asia/Shanghai", 7, "2026-09-23T16:00:00Z"},
        {"2026-09-30T16:30:00Z", "UTC", 0, "2026-09-30T00:00:00Z"},
        {"2026-03-09T12:00:00Z", "America/New_York", 0, "2026-03-09T04:00:00Z"},
        {"2026-03-09T12:00:00Z", "America/New_York", 1, "2026-03-08T05:00:00Z"},  // 23 hours before
        {"2026-11-02T12:00:00Z", "America/New_York", 1, "2026-11-01T04:00:00Z"},  // 25 hours before
        {"2018-11-04T12:00:00Z", "America/Sao_Paulo", 0, "2018-11-04T03:00:00Z"},  // 00:00 skipped to 01:00
        {"2018-11-05T12:00:00Z", "America/Sao_Paulo", 1, "2018-11-04T03:00:00Z"},
    };
    for (const auto& c : cases) {
        const auto start = LocalCalendar::startOfDay(at(c.time), c.zone, c.daysBefore);
        ASSERT_TRUE(start) << c.time << " " << c.zone;
        EXPECT_EQ(formatISO8601(*start), c.start) << c.time << " " << c.zone << " -" << c.daysBefore;
    }
}

// The empty identifier is the zone LocalTimeZone follows, as it changes.
TEST(LocalCalendar, EmptyZoneIsTheFollowedOne) {
    const std::string before = LocalTimeZone::current();
    const Timestamp noon = at("2026-06-10T12:00:00Z");
    ASSERT_TRUE(LocalTimeZone::follow("Asia/Shanghai"));
    EXPECT_EQ(LocalCalendar::hour(noon, ""), 20);
    EXPECT_EQ(formatISO8601(*LocalCalendar::startOfDay(noon, "")), "2026-06-09T16:00:00Z");
    ASSERT_TRUE(LocalTimeZone::follow("America/New_York"));
    EXPECT_EQ(LocalCalendar::hour(noon, ""), 8);
    EXPECT_EQ(LocalCalendar::day(noon, ""), (CalendarDay{2026, 6, 10, 4}));
    LocalTimeZone::follow(before);
}

// Each thread keeps its calendar of a zone: what one answer set, added or
// cleared on it never leaks into the next.
TEST(LocalCalendar, KeptCalendarStartsAfreshForEachAnswer) {
    const Timestamp t = at("2026-09-30T16:30:00Z");
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(formatISO8601(*LocalCalendar::startOfDay(t, "Asia/Shanghai", 7)), "2026-09-23T16:00:00Z");
        EXPECT_EQ(LocalCalendar::hour(t, "Asia/Shanghai"), 0);
        EXPECT_FALSE(LocalCalendar::moment(2026, 2, 30, 9, "Asia/Shanghai"));
        EXPECT_EQ(LocalCalendar::day(t, "Asia/Shanghai"), (CalendarDay{2026, 10, 1, 5}));
        EXPECT_EQ(formatISO8601(*LocalCalendar::addingDays(t, 3, "Asia/Shanghai")), "2026-10-03T16:30:00Z");
        EXPECT_EQ(LocalCalendar::minute(t, "Asia/Shanghai"), 30);
        EXPECT_EQ(formatISO8601(*LocalCalendar::moment(2026, 10, 1, 9, "Asia/Shanghai")), "2026-10-01T01:00:00Z");
    }
    // More zones than a thread keeps, then the first again.
    for (const char* zone : {"UTC", "Europe/Paris", "Asia/Tokyo", "America/New_York", "Europe/London",
                             "Australia/Sydney", "America/Chicago", "Asia/Kolkata", "Africa/Cairo"})
        EXPECT_TRUE(LocalCalendar::hour(t, zone)) << zone;
    EXPECT_EQ(LocalCalendar::hour(t, "Asia/Shanghai"), 0);
    EXPECT_EQ(LocalCalendar::hour(t, "UTC"), 16);
}

// Answers given again come from what the thread remembers: still right after
// more questions than it keeps, and never one zone's answer for another's.
TEST(LocalCalendar, RememberedAnswersStayRight) {
    const Timestamp t = at("2026-09-30T16:30:00Z");
    EXPECT_EQ(LocalCalendar::day(t, "Asia/Shanghai"), (CalendarDay{2026, 10, 1, 5}));
    EXPECT_EQ(LocalCalendar::day(t, "America/New_York"), (CalendarDay{2026, 9, 30, 4}));
    for (int hours = 1; hours <= 200; ++hours) {
        const Timestamp later = t.addingSeconds(hours * 3600.0);
        ASSERT_TRUE(LocalCalendar::day(later, "UTC"));
        ASSERT_TRUE(LocalCalendar::moment(2026, 10, 1 + hours % 28, hours % 24, "UTC"));
        ASSERT_TRUE(LocalCalendar::startOfDay(later, "UTC", hours % 3));
    }
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(LocalCalendar::day(t, "Asia/Shanghai"), (CalendarDay{2026, 10, 1, 5}));
        EXPECT_EQ(LocalCalendar::day(t, "America/New_York"), (CalendarDay{2026, 9, 30, 4}));
        EXPECT_EQ(LocalCalendar::hour(t, "America/New_York"), 12);
        EXPECT_EQ(formatISO8601(*LocalCalendar::moment(2026, 10, 1, 9, "UTC")), "2026-10-01T09:00:00Z");
        EXPECT_EQ(formatISO8601(*LocalCalendar::moment(2026, 10, 1, 9, "Asia/Shanghai")), "2026-10-01T01:00:00Z");
        EXPECT_EQ(formatISO8601(*LocalCalendar::addingDays(t, -1, "UTC")), "2026-09-29T16:30:00Z");
        EXPECT_FALSE(LocalCalendar::moment(2026, 2, 30, 9, "UTC"));
    }
}

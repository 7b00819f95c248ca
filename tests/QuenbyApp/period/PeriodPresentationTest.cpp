// The period state: which day or week is shown, navigation, the period's
// arithmetic and labels, the sheet stack and the change notifications.

#include <gtest/gtest.h>

#include "PeriodHistoryFixture.h"
#include "QuenbyApp/period/AmbrelPeriodPresentation.h"
#include "QuenbyApp/period/WorkHomeCalendar.h"
#include "QuenbyApp/window/LocalTimeText.h"

using namespace quenby;
using namespace quenby::app;
using namespace quenby::app::periodtest;

namespace {

using Mode = AmbrelPeriodPresentation::Mode;
using Sheet = AmbrelPeriodPresentation::Sheet;

// A history saved since 1 January 2025, so every day of the tests is selectable.
WorkPeriodData input(Timestamp now, const std::string& zone) {
    return HistoryBuilder(zone, local("2025-01-01", 9, 0, 0, zone)).data(now);
}

TEST(PeriodPresentationTest, AFreshStateShowsTheLogicalDay) {
    struct Case {
        int hour, minute, second;
        const char* expected;
    };
    const Case cases[] = {{3, 30, 0, "2025-03-07"},
                          {3, 59, 59, "2025-03-07"},
                          {4, 0, 0, "2025-03-08"},
                          {0, 0, 0, "2025-03-07"},
                          {23, 59, 59, "2025-03-08"}};
    for (const std::string zone : kZones) {
        for (const Case& c : cases) {
            SCOPED_TRACE(zone + " " + std::to_string(c.hour) + ":" + std::to_string(c.minute));
            AmbrelPeriodPresentation period(emptyData(local("2025-03-08", c.hour, c.minute, c.second, zone), zone));
            EXPECT_EQ(period.selectedDate(), c.expected);
            EXPECT_EQ(period.todayKey(), c.expected);
            EXPECT_EQ(period.mode(), Mode::day);
            EXPECT_FALSE(period.sheet());
            EXPECT_TRUE(period.isLive());
            EXPECT_FALSE(period.canGoForward());
        }
    }
}

TEST(PeriodPresentationTest, WeeksRunMondayToSunday) {
    struct Case {
        const char* selected;
        const char* start;
        const char* end;
    };
    const Case cases[] = {
        {"2025-03-09", "2025-03-03", "2025-03-09"},  // Sunday
        {"2025-03-03", "2025-03-03", "2025-03-09"},  // Monday
        {"2025-03-05", "2025-03-03", "2025-03-09"},
        {"2025-03-01", "2025-02-24", "2025-03-02"},  // Saturday, over a month end
        {"2025-03-30", "2025-03-24", "2025-03-30"},  // Sunday of the spring clock change
        {"2025-03-31", "2025-03-31", "2025-04-06"},
        {"2025-10-26", "2025-10-20", "2025-10-26"},  // Sunday of the autumn clock change
        {"2025-10-27", "2025-10-27", "2025-11-02"},
        {"2024-03-01", "2024-02-26", "2024-03-03"},  // a week holding 29 February
    };
    for (const std::string zone : kZones) {
        AmbrelPeriodPresentation period(
            HistoryBuilder(zone, local("2024-01-01", 9, 0, 0, zone)).data(local("2025-12-01", 12, 0, 0, zone)));
        period.setMode(Mode::week);
        for (const Case& c : cases) {
            SCOPED_TRACE(zone + " " + c.selected);
            period.select(c.selected);
            EXPECT_EQ(period.selectedDate(), c.selected);
            EXPECT_EQ(period.monday(c.selected), c.start);
            EXPECT_EQ(period.start(), c.start);
            EXPECT_EQ(period.end(), c.end);
            EXPECT_EQ(period.cutoff(), c.end);
            EXPECT_EQ(period.briefID(), std::string("week-") + c.start);
            const std::vector<std::string> week = period.trendDates();
            ASSERT_EQ(week.size(), 7u);
            EXPECT_EQ(week.front(), c.start);
            EXPECT_EQ(week.back(), c.end);
        }
    }
}

TEST(PeriodPresentationTest, TheRunningWeekAndDay) {
    for (const std::string zone : kZones) {
        SCOPED_TRACE(zone);
        const Timestamp now = local("2025-03-05", 15, 0, 0, zone);  // Wednesday
        AmbrelPeriodPresentation period(input(now, zone));
        period.setMode(Mode::week);
        EXPECT_EQ(period.start(), "2025-03-03");
        EXPECT_EQ(period.end(), "2025-03-09");
        EXPECT_EQ(period.cutoff(), "2025-03-05");
        EXPECT_EQ(period.through(period.cutoff()), now);
        EXPECT_EQ(period.usageEnd(), now);
        EXPECT_TRUE(period.isLive());
        EXPECT_FALSE(period.canGoForward());
        EXPECT_EQ(period.comparisonLabel(), "上周同期");
        EXPECT_EQ(period.rangeLabel(), "3月3日 — 3月9日");
        EXPECT_EQ(period.usageKey(), "按周/2025-03-03/2025-03-05");

        period.setMode(Mode::day);
        EXPECT_EQ(period.start(), "2025-03-05");
        EXPECT_EQ(period.cutoff(), "2025-03-05");
        EXPECT_EQ(period.comparisonLabel(), "昨日同期");
        EXPECT_EQ(period.rangeLabel(), "3月5日");
        EXPECT_EQ(period.usageKey(), "按日/2025-03-05/2025-03-05");
        EXPECT_EQ(period.briefID(), "2025-03-05");
        EXPECT_EQ(period.yesterday(), "2025-03-04");
    }
}

TEST(PeriodPresentationTest, APastPeriodEndsAtTheNextFourOClock) {
    struct Case {
        Mode mode;
        const char* selected;
        const char* cutoff;
        const char* nextDay;
        const char* comparison;
    };
    const Case cases[] = {
        {Mode::day, "2025-03-03", "2025-03-03", "2025-03-04", "昨天"},
        {Mode::day, "2025-02-28", "2025-02-28", "2025-03-01", "昨天"},
        {Mode::day, "2025-03-29", "2025-03-29", "2025-03-30", "昨天"},  // the night the clocks go forward
        {Mode::day, "2025-03-30", "2025-03-30", "2025-03-31", "昨天"},
        {Mode::day, "2025-10-25", "2025-10-25", "2025-10-26", "昨天"},  // the night the clocks go back
        {Mode::week, "2025-02-26", "2025-03-02", "2025-03-03", "上一周"},
    };
    for (const std::string zone : kZones) {
        AmbrelPeriodPresentation period(input(local("2025-11-05", 15, 0, 0, zone), zone));
        for (const Case& c : cases) {
            SCOPED_TRACE(zone + " " + c.selected);
            period.setMode(c.mode);
            period.select(c.selected);
            EXPECT_EQ(period.cutoff(), c.cutoff);
            const Timestamp nextFour = local(c.nextDay, 4, 0, 0, zone);
            EXPECT_EQ(period.through(c.cutoff), Timestamp::fromMicroseconds(nextFour.microseconds() - 1000));
            EXPECT_EQ(period.usageEnd(), nextFour);
            EXPECT_FALSE(period.isLive());
            EXPECT_TRUE(period.canGoForward());
            EXPECT_EQ(period.comparisonLabel(), c.comparison);
        }
    }
}

TEST(PeriodPresentationTest, MovingAndSelectingStayInRange) {
    struct Case {
        Mode mode;
        const char* from;
        int periods;
        const char* expected;
    };
    // Today is Thursday 13 March; the history begins on 1 January.
    const Case cases[] = {
        {Mode::day, "2025-03-13", 1, "2025-03-13"},   {Mode::day, "2025-03-13", -1, "2025-03-12"},
        {Mode::day, "2025-03-01", -1, "2025-02-28"},  {Mode::day, "2025-01-02", -5, "2025-01-01"},
        {Mode::week, "2025-03-13", -1, "2025-03-06"}, {Mode::week, "2025-03-13", 1, "2025-03-13"},
        {Mode::week, "2025-03-06", 1, "2025-03-13"},  {Mode::week, "2025-03-05", 2, "2025-03-13"},
    };
    for (const std::string zone : kZones) {
        AmbrelPeriodPresentation period(input(local("2025-03-13", 15, 0, 0, zone), zone));
        for (const Case& c : cases) {
            SCOPED_TRACE(zone + " " + c.from + " " + std::to_string(c.periods));
            period.setMode(c.mode);
            period.select(c.from);
            period.show(Sheet::plain(Sheet::Kind::usage), false);
            period.show(Sheet::plain(Sheet::Kind::definitions), true);
            period.move(c.periods);
            EXPECT_EQ(period.selectedDate(), c.expected);
            EXPECT_FALSE(period.sheet());
            EXPECT_TRUE(period.sheetHistory().empty());
        }
        period.select("2030-01-01");
        EXPECT_EQ(period.selectedDate(), "2025-03-13");
        period.select("2000-01-01");
        EXPECT_EQ(period.selectedDate(), "2025-01-01");
        period.select("garbage");  // sorts after every key: clamped to today
        EXPECT_EQ(period.selectedDate(), "2025-03-13");
    }
}

TEST(PeriodPresentationTest, UpdatesKeepAPastSelectionAndFollowToday) {
    for (const std::string zone : kZones) {
        SCOPED_TRACE(zone);
        const HistoryBuilder builder(zone, local("2025-02-01", 9, 0, 0, zone));
        AmbrelPeriodPresentation period(builder.data(local("2025-03-07", 23, 0, 0, zone)));
        // On today: after 04:00 the selection moves to the new day.
        period.update(builder.data(local("2025-03-08", 3, 59, 0, zone)));
        EXPECT_EQ(period.selectedDate(), "2025-03-07");
        period.advanceClock(local("2025-03-08", 4, 0, 0, zone), zone);
        EXPECT_EQ(period.selectedDate(), "2025-03-08");
        EXPECT_EQ(period.data().now, local("2025-03-08", 4, 0, 0, zone));

        // On a past day: it stays.
        period.select("2025-03-07");
        period.update(builder.data(local("2025-03-09", 9, 0, 0, zone)));
        EXPECT_EQ(period.selectedDate(), "2025-03-07");

        // A past day the new input no longer reaches is clamped to its first day.
        period.select("2025-02-01");
        period.update(input(local("2025-03-09", 9, 0, 0, zone), zone));  // reaches back to January
        EXPECT_EQ(period.selectedDate(), "2025-02-01");
        period.update(emptyData(local("2025-03-09", 9, 0, 0, zone), zone));
        EXPECT_EQ(period.selectedDate(), "2025-02-10");  // 27 days before 9 March
    }
}

TEST(PeriodPresentationTest, TheClockTakesTheZoneItIsGiven) {
    // 10:00 on 8 March in Shanghai is 18:00 on the 7th in Los Angeles.
    const Timestamp now = local("2025-03-08", 10, 0, 0, "Asia/Shanghai");
    AmbrelPeriodPresentation period(emptyData(now, "Asia/Shanghai"));
    EXPECT_EQ(period.todayKey(), "2025-03-08");
    period.advanceClock(now.addingSeconds(60), "America/Los_Angeles");
    EXPECT_EQ(period.data().timeZoneID, "America/Los_Angeles");
    EXPECT_EQ(period.todayKey(), "2025-03-07");
    EXPECT_EQ(period.through(period.cutoff()), now.addingSeconds(60));
    EXPECT_EQ(WorkHomeCalendar::date(period.start(), 4, period.data().timeZoneID),
              local("2025-03-07", 4, 0, 0, "America/Los_Angeles"));
    EXPECT_EQ(period.timestamp(now), "3月7日 18:00");
    period.advanceClock(now.addingSeconds(120), "Asia/Shanghai");
    EXPECT_EQ(period.todayKey(), "2025-03-08");
    EXPECT_EQ(period.timestamp(now), "3月8日 10:00");
}

// The minute's tick moves the clock of the input it has; a snapshot handed out
// before keeps reading the input it was built from.
TEST(PeriodPresentationTest, TheClockMovesInPlaceUnlessAHeldSnapshotReadsTheInput) {
    const std::string zone = "Asia/Shanghai";
    const Timestamp now = local("2025-03-05", 15, 0, 0, zone);
    HistoryBuilder builder(zone, local("2025-01-01", 9, 0, 0, zone));
    builder.event(Kind::created, item("a"), local("2025-03-05", 9, 0, 0, zone))
        .event(Kind::progress, item("a"), local("2025-03-05", 14, 0, 0, zone));
    AmbrelPeriodPresentation period(builder.data(now));
    ASSERT_EQ(period.data().events.size(), 2u);
    const ActiveWorkHistory::Event* first = &period.data().events.front();
    const std::string progress = period.current().countLabel(WorkPeriodMetric::progress);

    period.advanceClock(now.addingSeconds(60), zone);
    EXPECT_EQ(&period.data().events.front(), first);  // the history was not copied
    EXPECT_EQ(period.data().now, now.addingSeconds(60));

    const AmbrelPeriodPresentation::Snapshot held = period.current();
    period.advanceClock(now.addingSeconds(120), zone);
    EXPECT_EQ(period.data().now, now.addingSeconds(120));
    EXPECT_EQ(held.input->now, now.addingSeconds(60));
    EXPECT_EQ(held.through, now.addingSeconds(60));
    EXPECT_EQ(held.countLabel(WorkPeriodMetric::progress), progress);
    EXPECT_EQ(period.current().through, now.addingSeconds(120));
    EXPECT_EQ(period.current().countLabel(WorkPeriodMetric::progress), progress);
}

TEST(PeriodPresentationTest, ExampleDataKeepsItsClock) {
    const std::string zone = "Asia/Shanghai";
    WorkPeriodData example = emptyData(local("2025-03-05", 15, 0, 0, zone), zone);
    example.isExample = true;
    AmbrelPeriodPresentation period(example);
    int notifications = 0;
    period.addChangeObserver([&] { ++notifications; });
    period.advanceClock(local("2025-03-06", 15, 0, 0, zone), zone);
    EXPECT_EQ(period.data().now, local("2025-03-05", 15, 0, 0, zone));
    EXPECT_EQ(notifications, 0);
}

TEST(PeriodPresentationTest, TheSheetStack) {
    const std::string zone = "Europe/Berlin";
    const Timestamp now = local("2025-03-05", 15, 0, 0, zone);
    AmbrelPeriodPresentation period(input(now, zone));
    const Sheet metric = Sheet::metricSheet(WorkPeriodMetric::completed);
    const Sheet item = Sheet::itemSheet("a", now);

    // Drilling without an open sheet starts a fresh stack.
    period.show(Sheet::plain(Sheet::Kind::statistics), true);
    EXPECT_TRUE(period.sheetHistory().empty());
    period.show(metric, false);
    EXPECT_TRUE(period.sheetHistory().empty());
    period.show(item, true);
    ASSERT_EQ(period.sheetHistory().size(), 1u);
    EXPECT_EQ(period.sheetHistory()[0], metric);
    EXPECT_EQ(period.sheet(), item);
    period.show(Sheet::findingSheet("results"), true);
    EXPECT_EQ(period.sheetHistory().size(), 2u);

    period.back();
    EXPECT_EQ(period.sheet(), item);
    period.back();
    EXPECT_EQ(period.sheet(), metric);
    EXPECT_TRUE(period.sheetHistory().empty());
    period.back();
    EXPECT_FALSE(period.sheet());

    period.show(metric, false);
    period.show(item, true);
    period.closeSheets();
    EXPECT_FALSE(period.sheet());
    EXPECT_TRUE(period.sheetHistory().empty());

    // Equality is kind and payload.
    EXPECT_NE(Sheet::metricSheet(WorkPeriodMetric::progress), metric);
    EXPECT_NE(Sheet::itemSheet("a", now.addingSeconds(1)), item);
    EXPECT_NE(Sheet::plain(Sheet::Kind::usage), Sheet::plain(Sheet::Kind::workReview));

    // The brief marks the shown period read: the day, or the week by its Monday.
    period.show(Sheet::plain(Sheet::Kind::brief), false);
    period.setMode(Mode::week);
    period.show(Sheet::plain(Sheet::Kind::brief), true);
    EXPECT_EQ(period.readBriefs(), (std::set<std::string>{"2025-03-05", "week-2025-03-03"}));
}

TEST(PeriodPresentationTest, UsageOnlyForItsOwnKey) {
    for (const std::string zone : kZones) {
        SCOPED_TRACE(zone);
        const Timestamp now = local("2025-03-05", 15, 0, 0, zone);
        AmbrelPeriodPresentation period(input(now, zone));
        const Timestamp dayStart = local("2025-03-05", 4, 0, 0, zone);
        const ActivityUsageInterval interval(dayStart.addingSeconds(3600), dayStart.addingSeconds(7200),
                                             ActivityUsageKind::foreground, ActivityUsageApplication{"app", "App"});
        const ActivityUsageReport loaded(dayStart, dayStart.addingSeconds(7200), {interval}, "读取有缺口");

        EXPECT_FALSE(period.usage());
        period.setStoredUsage(loaded);
        EXPECT_FALSE(period.usage());  // no key yet
        period.setStoredUsageKey(period.usageKey());
        std::optional<ActivityUsageReport> usage = period.usage();
        ASSERT_TRUE(usage);
        EXPECT_EQ(usage->start, dayStart);
        EXPECT_EQ(usage->end, now);  // re-cut to the window's current end
        EXPECT_EQ(usage->intervals, loaded.intervals);
        EXPECT_EQ(usage->issue, "读取有缺口");

        period.setMode(Mode::week);
        EXPECT_FALSE(period.usage());
        period.setStoredUsageKey(period.usageKey());
        usage = period.usage();
        ASSERT_TRUE(usage);
        EXPECT_EQ(usage->start, local("2025-03-03", 4, 0, 0, zone));

        // The live window grows with the clock.
        period.advanceClock(now.addingSeconds(600), zone);
        ASSERT_TRUE(period.usage());
        EXPECT_EQ(period.usage()->end, now.addingSeconds(600));
    }
}

TEST(PeriodPresentationTest, DaysAndEventsOfAWindow) {
    struct Case {
        const char* from;
        const char* to;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"2025-02-27", "2025-03-02", {"2025-02-27", "2025-02-28", "2025-03-01", "2025-03-02"}},
        {"2024-02-28", "2024-03-01", {"2024-02-28", "2024-02-29", "2024-03-01"}},
        {"2025-03-29", "2025-03-31", {"2025-03-29", "2025-03-30", "2025-03-31"}},
        {"2025-10-25", "2025-10-27", {"2025-10-25", "2025-10-26", "2025-10-27"}},
        {"2024-12-31", "2025-01-01", {"2024-12-31", "2025-01-01"}},
        {"2025-03-07", "2025-03-07", {"2025-03-07"}},
        {"2025-03-08", "2025-03-07", {}},
        // A key the calendar cannot step stops the walk instead of repeating.
        {"2025-02-30", "2025-03-02", {"2025-02-30"}},
    };
    for (const std::string zone : kZones) {
        AmbrelPeriodPresentation period(input(local("2025-11-05", 15, 0, 0, zone), zone));
        for (const Case& c : cases) {
            SCOPED_TRACE(zone + " " + c.from + ".." + c.to);
            EXPECT_EQ(period.days(c.from, c.to), c.expected);
        }
        period.select("2025-03-31");
        EXPECT_EQ(period.trendDates(), (std::vector<std::string>{"2025-03-25", "2025-03-26", "2025-03-27", "2025-03-28",
                                                                 "2025-03-29", "2025-03-30", "2025-03-31"}));
    }

    for (const std::string zone : kZones) {
        SCOPED_TRACE(zone);
        HistoryBuilder builder(zone, local("2025-01-01", 9, 0, 0, zone));
        builder.event(Kind::progress, item("before"), local("2025-03-30", 3, 59, 59, zone))
            .event(Kind::progress, item("first"), local("2025-03-30", 4, 0, 0, zone))
            .event(Kind::progress, item("last"), local("2025-03-31", 3, 59, 59, zone))
            .event(Kind::progress, item("after"), local("2025-03-31", 4, 0, 0, zone));
        AmbrelPeriodPresentation period(builder.data(local("2025-11-05", 15, 0, 0, zone)));
        std::vector<std::string> ids;
        for (const auto* event : period.events("2025-03-30", "2025-03-30")) ids.push_back(event->item.id);
        EXPECT_EQ(ids, (std::vector<std::string>{"first", "last"}));
        ids.clear();
        for (const auto* event : period.events("2025-03-29", "2025-03-31")) ids.push_back(event->item.id);
        EXPECT_EQ(ids, (std::vector<std::string>{"before", "first", "last", "after"}));
    }
}

TEST(PeriodPresentationTest, LabelsAndMoments) {
    for (const std::string zone : kZones) {
        SCOPED_TRACE(zone);
        AmbrelPeriodPresentation period(input(local("2025-11-05", 15, 0, 0, zone), zone));
        EXPECT_EQ(period.label("2025-03-07"), "3月7日");
        EXPECT_EQ(period.label("2025-12-31"), "12月31日");
        EXPECT_EQ(period.label("2024-02-29"), "2月29日");
        const Timestamp at = local("2025-03-07", 9, 30, 0, zone);
        EXPECT_EQ(period.timestamp(at), LocalTimeText(zone, "").monthDayTime(at));
        EXPECT_NE(period.timestamp(at).find("9:30"), std::string::npos) << period.timestamp(at);
    }
    // A new input in another zone formats in that zone.
    AmbrelPeriodPresentation period(input(local("2025-11-05", 15, 0, 0, "Asia/Shanghai"), "Asia/Shanghai"));
    const Timestamp at = local("2025-03-07", 9, 30, 0, "Asia/Shanghai");
    const std::string before = period.timestamp(at);
    period.update(input(local("2025-11-05", 15, 0, 0, "Europe/Berlin"), "Europe/Berlin"));
    EXPECT_NE(period.timestamp(at), before);
    EXPECT_EQ(period.timestamp(at), LocalTimeText("Europe/Berlin", "").monthDayTime(at));
}

TEST(PeriodPresentationTest, EachPublishedWriteNotifiesOnce) {
    const std::string zone = "Asia/Shanghai";
    const Timestamp now = local("2025-03-05", 15, 0, 0, zone);
    struct Case {
        const char* name;
        std::function<void(AmbrelPeriodPresentation&)> write;
        int notifications;
    };
    const ActivityUsageReport report(now, now, {}, std::nullopt);
    const Case cases[] = {
        {"mode", [](auto& p) { p.setMode(Mode::week); }, 1},
        {"select: day and sheet", [](auto& p) { p.select("2025-03-01"); }, 2},
        {"move", [](auto& p) { p.move(-1); }, 2},
        {"update: data and day", [&](auto& p) { p.update(input(now, zone)); }, 2},
        {"clock", [&](auto& p) { p.advanceClock(now.addingSeconds(60), zone); }, 2},
        {"show", [](auto& p) { p.show(Sheet::plain(Sheet::Kind::usage), false); }, 1},
        {"show the brief: sheet and read briefs", [](auto& p) { p.show(Sheet::plain(Sheet::Kind::brief), true); }, 2},
        {"back", [](auto& p) { p.back(); }, 1},
        {"close", [](auto& p) { p.closeSheets(); }, 1},
        {"usage key", [](auto& p) { p.setStoredUsageKey("按日/2025-03-05/2025-03-05"); }, 0},
        {"usage", [&](auto& p) { p.setStoredUsage(report); }, 1},
        {"review", [](auto& p) { p.setStoredWorkReview(WorkActivityReview{}); }, 1},
        {"review key", [](auto& p) { p.setStoredWorkReviewKey("按日/2025-03-05/2025-03-05"); }, 0},
        {"reads",
         [](auto& p) {
             (void)p.current();
             (void)p.usage();
             (void)p.timestamp(Timestamp());
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AmbrelPeriodPresentation period(input(now, zone));
        int count = 0;
        period.addChangeObserver([&] { ++count; });
        c.write(period);
        EXPECT_EQ(count, c.notifications);
    }

    // Removal, also by an observer while it is being told.
    AmbrelPeriodPresentation period(input(now, zone));
    int first = 0, second = 0, third = 0;
    uint64_t secondToken = 0;
    period.addChangeObserver([&] { ++first; });
    secondToken = period.addChangeObserver([&] {
        ++second;
        period.removeChangeObserver(secondToken);
    });
    const uint64_t thirdToken = period.addChangeObserver([&] { ++third; });
    period.setMode(Mode::week);
    period.removeChangeObserver(thirdToken);
    period.setMode(Mode::day);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(third, 1);
}

}  // namespace

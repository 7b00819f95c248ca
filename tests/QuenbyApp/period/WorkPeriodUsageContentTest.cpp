// What the application usage sheet shows: the loading and empty states, the
// summary, the day bars as fractions of their 04:00 windows, the legend and
// the application rows.

#include <gtest/gtest.h>

#include "PeriodHistoryFixture.h"
#include "QuenbyApp/period/WorkPeriodUsageContent.h"

using namespace quenby;
using namespace quenby::app;
using namespace quenby::app::periodtest;

namespace {

using Presentation = AmbrelPeriodPresentation;
using Mode = Presentation::Mode;
using Role = WorkPeriodStyle::Role;
using State = WorkPeriodUsageContent::State;

// A history saved since 1 January 2025, so every day of the tests is selectable.
WorkPeriodData input(Timestamp now, const std::string& zone) {
    return HistoryBuilder(zone, local("2025-01-01", 9, 0, 0, zone)).data(now);
}

ActivityUsageInterval foreground(Timestamp start, double seconds, const std::string& app = "app.editor") {
    return {start, start.addingSeconds(seconds), ActivityUsageKind::foreground, ActivityUsageApplication{app, app}};
}
ActivityUsageInterval quiet(Timestamp start, double seconds) {
    return {start, start.addingSeconds(seconds), ActivityUsageKind::quiet};
}
ActivityUsageInterval unavailable(Timestamp start, double seconds) {
    return {start, start.addingSeconds(seconds), ActivityUsageKind::unavailable};
}

// Stores a report for the period's current key; the presentation re-cuts it to the window.
void store(Presentation& period, std::vector<ActivityUsageInterval> intervals,
           std::optional<std::string> issue = std::nullopt) {
    period.setStoredUsageKey(period.usageKey());
    period.setStoredUsage(ActivityUsageReport(Timestamp::fromWholeUnixSeconds(0), period.data().now,
                                              std::move(intervals), std::move(issue)));
}

// Foreground intervals of one application each, one after another from `from`.
std::vector<ActivityUsageInterval> applications(Timestamp from, const std::vector<double>& seconds) {
    std::vector<ActivityUsageInterval> out;
    for (size_t i = 0; i < seconds.size(); ++i) {
        out.push_back(foreground(from, seconds[i], "app." + std::to_string(i)));
        from = from.addingSeconds(seconds[i]);
    }
    return out;
}

TEST(PeriodUsageContentTest, NothingLoadedOrNothingRecorded) {
    const std::string zone = "Asia/Shanghai";
    Presentation period(input(local("2025-03-05", 15, 0, 0, zone), zone));

    WorkPeriodUsageContent content = usageContent(period, false);
    EXPECT_EQ(content.state, State::loading);
    EXPECT_EQ(content.message, "正在读取这段时间的本地记录…");
    EXPECT_FALSE(content.issue);
    EXPECT_TRUE(content.bars.empty());
    EXPECT_TRUE(content.applications.empty());
    EXPECT_FALSE(content.toggleTitle);

    // A report stored for another key counts as nothing loaded.
    period.setStoredUsageKey("按日/2025-03-04/2025-03-04");
    period.setStoredUsage(ActivityUsageReport(period.data().now, period.data().now, {}, std::nullopt));
    EXPECT_EQ(usageContent(period, false).state, State::loading);

    store(period, {}, "使用记录读取失败");
    content = usageContent(period, false);
    EXPECT_EQ(content.state, State::noRecords);
    EXPECT_EQ(content.issue, "使用记录读取失败");
    EXPECT_EQ(content.message, "这段时间暂无时长记录。前台使用会随采集逐步积累，旧活动记录不会补算为时长。");
    EXPECT_TRUE(content.headline.empty());
    EXPECT_TRUE(content.bars.empty());

    // Intervals wholly outside the window leave nothing recorded either.
    store(period, {foreground(local("2025-03-04", 9, 0, 0, zone), 3600)});
    EXPECT_EQ(usageContent(period, false).state, State::noRecords);
}

TEST(PeriodUsageContentTest, SummaryLines) {
    const std::string zone = "Asia/Shanghai";
    const Timestamp dayStart = local("2025-03-04", 4, 0, 0, zone);
    struct Case {
        const char* name;
        std::vector<ActivityUsageInterval> intervals;
        const char* headline;
        const char* summary;
    };
    const Case cases[] = {
        {"45 s, no prefix", {foreground(dayStart, 45)}, "不足 1 分钟",
         "已统计前台使用 · 有状态记录 不足 1 分钟 · 未记录 23 小时 59 分钟"},
        {"59 s, no prefix", {foreground(dayStart, 59)}, "不足 1 分钟",
         "已统计前台使用 · 有状态记录 不足 1 分钟 · 未记录 23 小时 59 分钟"},
        {"60 s, prefix", {foreground(dayStart, 60)}, "约 1 分钟",
         "已统计前台使用 · 有状态记录 1 分钟 · 未记录 23 小时 59 分钟"},
        {"only quiet", {quiet(dayStart, 1800), quiet(dayStart.addingSeconds(3600), 1800)}, "暂无 App 使用区间",
         "已统计前台使用 · 有状态记录 1 小时 · 未记录 23 小时"},
        {"10 hours of all kinds",
         {foreground(dayStart, 6 * 3600), quiet(dayStart.addingSeconds(6 * 3600), 3 * 3600),
          unavailable(dayStart.addingSeconds(9 * 3600), 3600)},
         "约 6 小时", "已统计前台使用 · 有状态记录 10 小时 · 未记录 14 小时"},
        {"the whole day", {foreground(dayStart, 86400)}, "约 24 小时",
         "已统计前台使用 · 有状态记录 24 小时 · 未记录 0 分钟"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Presentation period(input(local("2025-03-06", 15, 0, 0, zone), zone));
        period.select("2025-03-04");
        store(period, c.intervals);
        const WorkPeriodUsageContent content = usageContent(period, false);
        EXPECT_EQ(content.state, State::recorded);
        EXPECT_FALSE(content.issue);
        EXPECT_EQ(content.headline, c.headline);
        EXPECT_EQ(content.summary, c.summary);
    }
}

TEST(PeriodUsageContentTest, OnlyQuietTimeHasNoApplicationList) {
    const std::string zone = "Europe/Berlin";
    Presentation period(input(local("2025-03-05", 15, 0, 0, zone), zone));
    store(period, {quiet(local("2025-03-05", 9, 0, 0, zone), 600)}, "部分时长记录不完整");
    const WorkPeriodUsageContent content = usageContent(period, true);
    EXPECT_EQ(content.state, State::recorded);
    EXPECT_EQ(content.issue, "部分时长记录不完整");
    EXPECT_EQ(content.headline, "暂无 App 使用区间");
    EXPECT_EQ(content.applicationCount, 0u);
    EXPECT_TRUE(content.applications.empty());
    EXPECT_FALSE(content.toggleTitle);
    const std::array<WorkPeriodUsageLegendEntry, 4> legend{{{"前台使用", Role::accent},
                                                            {"长时间无输入 · 10 分钟", Role::waiting},
                                                            {"锁屏等不可用 · 0 分钟", Role::secondary},
                                                            {"未记录", Role::border}}};
    EXPECT_EQ(content.legend, legend);
}

TEST(PeriodUsageContentTest, FiveApplicationsShowAllSixCollapse) {
    const std::string zone = "Asia/Shanghai";
    struct Case {
        size_t count;
        bool showsAll;
        size_t visible;
        std::optional<std::string> toggle;
    };
    const Case cases[] = {
        {1, false, 1, std::nullopt},          {5, false, 5, std::nullopt},
        {5, true, 5, std::nullopt},           {6, false, 5, "查看全部 6 个 App"},
        {6, true, 6, "收起"},                  {12, false, 5, "查看全部 12 个 App"},
        {12, true, 12, "收起"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + (c.showsAll ? " all" : " collapsed"));
        Presentation period(input(local("2025-03-05", 15, 0, 0, zone), zone));
        // Longer first: app.0 has the most time.
        std::vector<double> seconds;
        for (size_t i = 0; i < c.count; ++i) seconds.push_back(60.0 * static_cast<double>(c.count - i));
        store(period, applications(local("2025-03-05", 5, 0, 0, zone), seconds));
        const WorkPeriodUsageContent content = usageContent(period, c.showsAll);
        EXPECT_EQ(content.applicationCount, c.count);
        ASSERT_EQ(content.applications.size(), c.visible);
        for (size_t i = 0; i < c.visible; ++i) EXPECT_EQ(content.applications[i].id, "app." + std::to_string(i));
        EXPECT_EQ(content.toggleTitle, c.toggle);
    }
}

TEST(PeriodUsageContentTest, SharesFromThreeHundredSecondsRoundedHalfAwayFromZero) {
    const std::string zone = "Asia/Shanghai";
    struct Row {
        const char* duration;
        std::optional<std::string> share;
        double fraction;
    };
    struct Case {
        std::vector<double> seconds;
        std::vector<Row> rows;
    };
    const Case cases[] = {
        {{200, 99}, {{"3 分钟", std::nullopt, 200.0 / 299}, {"1 分钟", std::nullopt, 99.0 / 299}}},
        {{200, 100}, {{"3 分钟", "67%", 200.0 / 300}, {"1 分钟", "33%", 100.0 / 300}}},
        {{2100, 300}, {{"35 分钟", "88%", 0.875}, {"5 分钟", "13%", 0.125}}},
        {{3000, 300, 30}, {{"50 分钟", "90%", 3000.0 / 3330}, {"5 分钟", "9%", 300.0 / 3330},
                           {"不足 1 分钟", "1%", 30.0 / 3330}}},
        {{7200}, {{"2 小时", "100%", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds.size());
        Presentation period(input(local("2025-03-05", 15, 0, 0, zone), zone));
        store(period, applications(local("2025-03-05", 5, 0, 0, zone), c.seconds));
        const WorkPeriodUsageContent content = usageContent(period, false);
        ASSERT_EQ(content.applications.size(), c.rows.size());
        for (size_t i = 0; i < c.rows.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(content.applications[i].name, "app." + std::to_string(i));
            EXPECT_EQ(content.applications[i].duration, c.rows[i].duration);
            EXPECT_EQ(content.applications[i].share, c.rows[i].share);
            EXPECT_DOUBLE_EQ(content.applications[i].fraction, c.rows[i].fraction);
        }
    }
    EXPECT_EQ(usageSharePercent(0.125), "13%");
    EXPECT_EQ(usageSharePercent(0.135), "14%");
    EXPECT_EQ(usageSharePercent(0.004), "0%");
    EXPECT_EQ(usageSharePercent(0.005), "1%");
}

TEST(PeriodUsageContentTest, DayBarOfARunningDay) {
    for (const std::string zone : kZones) {
        SCOPED_TRACE(zone);
        Presentation period(input(local("2025-03-05", 13, 0, 0, zone), zone));
        store(period, {foreground(local("2025-03-05", 4, 0, 0, zone), 3 * 3600),
                       quiet(local("2025-03-05", 8, 0, 0, zone), 3600),
                       unavailable(local("2025-03-05", 10, 0, 0, zone), 1800),
                       // Past the moment: cut at 13:00.
                       foreground(local("2025-03-05", 12, 0, 0, zone), 4 * 3600, "app.browser")});
        const WorkPeriodUsageContent content = usageContent(period, false);
        ASSERT_EQ(content.bars.size(), 1u);
        const WorkPeriodUsageBar& bar = content.bars[0];
        EXPECT_EQ(bar.key, "2025-03-05");
        EXPECT_FALSE(bar.label);
        EXPECT_EQ(bar.height, 24);
        EXPECT_TRUE(bar.showsAxis);
        EXPECT_DOUBLE_EQ(bar.elapsed, 9.0 / 24);
        const std::vector<WorkPeriodUsageSegment> segments{{0, 3.0 / 24, Role::accent},
                                                           {4.0 / 24, 1.0 / 24, Role::waiting},
                                                           {6.0 / 24, 0.5 / 24, Role::secondary},
                                                           {8.0 / 24, 1.0 / 24, Role::accent}};
        ASSERT_EQ(bar.segments.size(), segments.size());
        for (size_t i = 0; i < segments.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_DOUBLE_EQ(bar.segments[i].start, segments[i].start);
            EXPECT_DOUBLE_EQ(bar.segments[i].width, segments[i].width);
            EXPECT_EQ(bar.segments[i].role, segments[i].role);
        }
        EXPECT_EQ(bar.recorded, 5.5 * 3600);
        EXPECT_EQ(bar.accessibilityLabel, "3月5日时间轴，有状态记录 5 小时 30 分钟");
        EXPECT_EQ(content.summary, "已统计前台使用 · 有状态记录 5 小时 30 分钟 · 未记录 3 小时 30 分钟");
    }
}

TEST(PeriodUsageContentTest, WeekBarsLabelsAxisAndAnIntervalAcrossFour) {
    const std::string zone = "Asia/Shanghai";
    struct Case {
        const char* name;
        Timestamp now;
        size_t bars;
        const char* cutoff;
    };
    const Case cases[] = {
        {"past week", local("2025-03-12", 15, 0, 0, zone), 7, "2025-03-09"},
        {"running week on Wednesday", local("2025-03-05", 13, 0, 0, zone), 3, "2025-03-05"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Presentation period(input(c.now, zone));
        period.select("2025-03-04");
        period.setMode(Mode::week);
        // 03:00 to 05:00 on Tuesday: the last hour of Monday's bar, the first of Tuesday's.
        store(period, {foreground(local("2025-03-04", 3, 0, 0, zone), 2 * 3600)});
        const WorkPeriodUsageContent content = usageContent(period, false);
        ASSERT_EQ(content.bars.size(), c.bars);
        for (size_t i = 0; i < c.bars; ++i) {
            const WorkPeriodUsageBar& bar = content.bars[i];
            SCOPED_TRACE(bar.key);
            EXPECT_EQ(bar.key, WorkHomeCalendar::add("2025-03-03", static_cast<int>(i), zone));
            EXPECT_EQ(bar.label, period.label(bar.key));
            EXPECT_EQ(bar.height, 16);
            EXPECT_EQ(bar.showsAxis, bar.key == c.cutoff);
        }
        EXPECT_EQ(content.bars[0].label, "3月3日");
        const std::vector<WorkPeriodUsageSegment> monday{{23.0 / 24, 1.0 / 24, Role::accent}};
        const std::vector<WorkPeriodUsageSegment> tuesday{{0, 1.0 / 24, Role::accent}};
        EXPECT_EQ(content.bars[0].segments, monday);
        EXPECT_EQ(content.bars[1].segments, tuesday);
        EXPECT_EQ(content.bars[0].recorded, 3600);
        EXPECT_EQ(content.bars[1].recorded, 3600);
        EXPECT_TRUE(content.bars[2].segments.empty());
        EXPECT_EQ(content.bars[0].elapsed, 1);
        EXPECT_EQ(content.bars[1].elapsed, 1);
        EXPECT_DOUBLE_EQ(content.bars.back().elapsed, c.bars == 3 ? 9.0 / 24 : 1.0);
    }
}

TEST(PeriodUsageContentTest, DaysOfTwentyThreeAndTwentyFiveHours) {
    const std::string zone = "Europe/Berlin";
    struct Case {
        const char* day;  // its 04:00-to-04:00 window holds the clock change
        double hours;
        const char* summary;
    };
    const Case cases[] = {
        {"2025-03-29", 23, "已统计前台使用 · 有状态记录 10 小时 · 未记录 13 小时"},
        {"2025-10-25", 25, "已统计前台使用 · 有状态记录 10 小时 · 未记录 15 小时"},
        {"2025-03-04", 24, "已统计前台使用 · 有状态记录 10 小时 · 未记录 14 小时"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.day);
        Presentation period(input(local("2025-11-03", 12, 0, 0, zone), zone));
        period.select(c.day);
        // 04:00 on for 10 hours, then the last hour before the next 04:00.
        const Timestamp from = local(c.day, 4, 0, 0, zone);
        const Timestamp nextFour = local(WorkHomeCalendar::add(c.day, 1, zone), 4, 0, 0, zone);
        store(period, {foreground(from, 9 * 3600), quiet(nextFour.addingSeconds(-3600), 3600)});
        const WorkPeriodUsageContent content = usageContent(period, false);
        ASSERT_EQ(content.bars.size(), 1u);
        const WorkPeriodUsageBar& bar = content.bars[0];
        EXPECT_EQ(bar.elapsed, 1);
        const std::vector<WorkPeriodUsageSegment> segments{{0, 9 / c.hours, Role::accent},
                                                           {(c.hours - 1) / c.hours, 1 / c.hours, Role::waiting}};
        ASSERT_EQ(bar.segments.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_DOUBLE_EQ(bar.segments[i].start, segments[i].start);
            EXPECT_DOUBLE_EQ(bar.segments[i].width, segments[i].width);
        }
        EXPECT_EQ(content.summary, c.summary);
    }
}

}  // namespace

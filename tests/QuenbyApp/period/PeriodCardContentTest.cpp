// What the trend, distribution and analysis cards show and what their taps
// and links do.

#include <gtest/gtest.h>

#include "PeriodHistoryFixture.h"
#include "QuenbyApp/period/PeriodCardContent.h"

using namespace quenby;
using namespace quenby::app;
using namespace quenby::app::periodtest;

namespace {

using Presentation = AmbrelPeriodPresentation;
using Mode = Presentation::Mode;
using Role = WorkPeriodStyle::Role;

// `count` items progressed on `key`, numbered from `first`; the first `completed` of them completed.
void progressed(HistoryBuilder& builder, const std::string& key, int count, int completed = 0) {
    for (int i = 0; i < count; ++i) {
        const std::string id = key + "/" + std::to_string(i);
        if (i < completed)
            builder.at(key, 10, i, Kind::completed, id, "completed");
        else
            builder.at(key, 10, i, Kind::progress, id);
    }
}

TEST(PeriodCardContentTest, BarHeightsShareTheLargestProgressCount) {
    for (const std::string zone : kZones) {
        SCOPED_TRACE(zone);
        // Sunday 9 March, 15:00; the seven days end with it.
        HistoryBuilder builder(zone, local("2025-02-01", 9, 0, 0, zone));
        progressed(builder, "2025-03-04", 2);
        progressed(builder, "2025-03-05", 5);
        progressed(builder, "2025-03-06", 10);
        progressed(builder, "2025-03-09", 3, 1);
        Presentation period(builder.data(local("2025-03-09", 15, 0, 0, zone)));
        const WorkPeriodTrendContent trend = trendContent(period);
        EXPECT_EQ(trend.title, "最近 7 天的推进节奏");
        ASSERT_EQ(trend.days.size(), 7u);
        struct Expected {
            const char* key;
            double progress, completed;
            const char* count;
            const char* day;
            const char* label;
        };
        const Expected expected[] = {
            {"2025-03-03", 0, 0, "0", "3日", "3月3日，有进展 0，已完成 0"},
            {"2025-03-04", 16.8, 0, "2", "4日", "3月4日，有进展 2，已完成 0"},
            {"2025-03-05", 42, 0, "5", "5日", "3月5日，有进展 5，已完成 0"},
            {"2025-03-06", 84, 0, "10", "6日", "3月6日，有进展 10，已完成 0"},
            {"2025-03-07", 0, 0, "0", "7日", "3月7日，有进展 0，已完成 0"},
            {"2025-03-08", 0, 0, "0", "8日", "3月8日，有进展 0，已完成 0"},
            {"2025-03-09", 25.2, 8.4, "3", "今天", "3月9日，有进展 3，已完成 1"},
        };
        for (size_t i = 0; i < 7; ++i) {
            SCOPED_TRACE(expected[i].key);
            const WorkPeriodTrendDay& day = trend.days[i];
            EXPECT_EQ(day.key, expected[i].key);
            EXPECT_TRUE(day.available);
            EXPECT_NEAR(day.progressHeight, expected[i].progress, 1e-9);
            EXPECT_NEAR(day.completedHeight, expected[i].completed, 1e-9);
            EXPECT_EQ(day.count, expected[i].count);
            EXPECT_EQ(day.dayLabel, expected[i].day);
            EXPECT_EQ(day.accessibilityLabel, expected[i].label);
            EXPECT_EQ(day.selected, i == 6);
        }
    }

    // Nothing progressed: the scale is 1 and every bar is flat.
    const std::string zone = "Asia/Shanghai";
    Presentation quiet(
        HistoryBuilder(zone, local("2025-02-01", 9, 0, 0, zone)).data(local("2025-03-09", 15, 0, 0, zone)));
    for (const WorkPeriodTrendDay& day : trendContent(quiet).days) {
        EXPECT_EQ(day.progressHeight, 0.0) << day.key;
        EXPECT_EQ(day.completedHeight, 0.0) << day.key;
    }
    EXPECT_EQ(trendBarHeight(3, 0), 252.0);  // a maximum below 1 counts as 1
}

TEST(PeriodCardContentTest, DaysOutsideTheReviewableRangeAreShownDisabled) {
    const std::string zone = "Europe/Berlin";
    // Wednesday 5 March, 15:00: the running week's Thursday to Sunday lie ahead.
    HistoryBuilder builder(zone, local("2025-02-01", 9, 0, 0, zone));
    progressed(builder, "2025-03-04", 2);
    Presentation week(builder.data(local("2025-03-05", 15, 0, 0, zone)));
    week.setMode(Mode::week);
    const WorkPeriodTrendContent trend = trendContent(week);
    EXPECT_EQ(trend.title, "这一周的推进节奏");
    std::vector<std::string> seen;
    for (const WorkPeriodTrendDay& day : trend.days)
        seen.push_back(day.dayLabel + " [" + day.count + "] " + day.accessibilityLabel + (day.available ? "" : " off"));
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "3日 [0] 3月3日，有进展 0，已完成 0", "4日 [2] 3月4日，有进展 2，已完成 0",
                        "今天 [0] 3月5日，有进展 0，已完成 0", "6日 [ ] 3月6日，不可用 off",
                        "7日 [ ] 3月7日，不可用 off", "8日 [ ] 3月8日，不可用 off", "9日 [ ] 3月9日，不可用 off"}));

    // History begun at 09:00 today: the earliest reviewable day is 27 days back
    // and every earlier day is off; the days before today are incomplete.
    HistoryBuilder late(zone, local("2025-03-05", 9, 0, 0, zone));
    late.at("2025-03-05", 10, 0, Kind::progress, "p");
    Presentation early(late.data(local("2025-03-05", 15, 0, 0, zone)));
    EXPECT_EQ(early.data().minDate(), "2025-02-06");
    early.select("2025-02-07");
    const WorkPeriodTrendContent first = trendContent(early);
    ASSERT_EQ(first.days.size(), 7u);
    EXPECT_EQ(first.days[4].accessibilityLabel, "2月5日，不可用");
    EXPECT_EQ(first.days[5].accessibilityLabel, "2月6日，有进展 —，已完成 —");
    EXPECT_EQ(first.days[5].count, "—");
    EXPECT_TRUE(first.days[6].selected);
    // Today has begun after the history did not: its empty groups still say "—".
    early.select("2025-03-05");
    EXPECT_EQ(trendContent(early).days[6].accessibilityLabel, "3月5日，有进展 1，已完成 —");
}

TEST(PeriodCardContentTest, TheLogicalDayIsTodayUntilFourInTheMorning) {
    for (const std::string zone : kZones) {
        SCOPED_TRACE(zone);
        Presentation period(emptyData(local("2025-03-08", 2, 0, 0, zone), zone));
        period.setMode(Mode::week);
        std::vector<std::string> labels;
        for (const WorkPeriodTrendDay& day : trendContent(period).days) labels.push_back(day.dayLabel);
        EXPECT_EQ(labels, (std::vector<std::string>{"3日", "4日", "5日", "6日", "今天", "8日", "9日"}));
        EXPECT_FALSE(trendContent(period).days[5].available);
    }
}

TEST(PeriodCardContentTest, ATappedDayOpensThatDayOnlyWhenAvailable) {
    const std::string zone = "Asia/Shanghai";
    Presentation period(emptyData(local("2025-03-05", 15, 0, 0, zone), zone));
    period.setMode(Mode::week);
    period.show(Presentation::Sheet::plain(Presentation::Sheet::Kind::statistics), false);
    int changes = 0;
    period.addChangeObserver([&] { ++changes; });

    EXPECT_FALSE(openTrendDay(period, "2025-03-06"));  // tomorrow
    EXPECT_FALSE(openTrendDay(period, "2025-01-01"));  // before the earliest day
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(period.mode(), Mode::week);
    EXPECT_TRUE(period.sheet());

    EXPECT_TRUE(openTrendDay(period, "2025-03-04"));
    EXPECT_EQ(period.mode(), Mode::day);
    EXPECT_EQ(period.selectedDate(), "2025-03-04");
    EXPECT_FALSE(period.sheet());  // selecting closes the sheet
    EXPECT_TRUE(period.sheetHistory().empty());
}

TEST(PeriodCardContentTest, RingSegmentsAreSharesOfTheProgressCount) {
    struct Expected {
        double from, to;
    };
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, size_t>> counts;
        size_t total;
        std::vector<Expected> segments;
    };
    const Case cases[] = {
        {"one entry: no gap", {{"progressing", 5}}, 5, {{0, 1}}},
        {"three and one of four", {{"completed", 3}, {"progressing", 1}}, 4, {{0, 0.738}, {0.75, 0.988}}},
        {"a share under the gap vanishes",
         {{"progressing", 100}, {"waiting", 1}},
         101,
         {{0, 100.0 / 101 - 0.012}, {100.0 / 101, 100.0 / 101}}},
        {"fewer items than the total leave track", {{"waiting", 1}}, 4, {{0, 0.25}}},
        {"a total of 0 divides by 1; past the circle nothing",
         {{"waiting", 1}, {"completed", 1}},
         0,
         {{0, 0.988}, {1, 1}}},
        {"no entries", {}, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<WorkPeriodRingSegment> segments = ringSegments(c.counts, c.total);
        ASSERT_EQ(segments.size(), c.segments.size());
        for (size_t i = 0; i < segments.size(); ++i) {
            EXPECT_EQ(segments[i].id, c.counts[i].first);
            EXPECT_NEAR(segments[i].from, c.segments[i].from, 1e-12) << i;
            EXPECT_NEAR(segments[i].to, c.segments[i].to, 1e-12) << i;
        }
    }
}

TEST(PeriodCardContentTest, DistributionCardAndItsLegend) {
    const std::string zone = "Asia/Shanghai";
    HistoryBuilder builder(zone, local("2025-02-01", 9, 0, 0, zone));
    builder.at("2025-03-05", 9, 0, Kind::progress, "a");
    builder.at("2025-03-05", 9, 1, Kind::progress, "b");
    builder.at("2025-03-05", 9, 2, Kind::completed, "c", "completed");
    builder.at("2025-03-05", 9, 3, Kind::progress, "d", "waiting");
    Presentation period(builder.data(local("2025-03-05", 15, 0, 0, zone)));
    WorkPeriodDistributionContent live = distributionContent(period);
    EXPECT_EQ(live.title, "进展目前走到哪里");
    EXPECT_EQ(live.total, 4u);
    std::vector<std::string> rows;
    for (const auto& row : live.legend) rows.push_back(row.id + " " + row.title + " " + row.count);
    EXPECT_EQ(rows, (std::vector<std::string>{"completed 已完成 1", "progressing 推进中 2", "waiting 等待外部 1"}));
    EXPECT_EQ(live.legend[0].role, Role::positive);
    EXPECT_EQ(live.legend[2].role, Role::waiting);
    ASSERT_EQ(live.segments.size(), 3u);
    EXPECT_NEAR(live.segments[1].from, 0.25, 1e-12);
    EXPECT_NEAR(live.segments[1].to, 0.738, 1e-12);

    period.select("2025-03-04");
    const WorkPeriodDistributionContent ended = distributionContent(period);
    EXPECT_EQ(ended.title, "进展在期末走到哪里");
    EXPECT_EQ(ended.total, 0u);
    EXPECT_TRUE(ended.legend.empty());
    EXPECT_TRUE(ended.segments.empty());

    // A legend row opens its sheet; inside a sheet it drills down from it.
    openDistributionSheet(period, "waiting");
    EXPECT_EQ(period.sheet(), Presentation::Sheet::distributionSheet("waiting"));
    EXPECT_TRUE(period.sheetHistory().empty());
    openDistributionSheet(period, "completed");
    EXPECT_EQ(period.sheet(), Presentation::Sheet::distributionSheet("completed"));
    EXPECT_EQ(period.sheetHistory(), std::vector{Presentation::Sheet::distributionSheet("waiting")});
}

// A snapshot with `carry` carried and `waiting` waiting items.
Presentation::Snapshot endStates(size_t carry, size_t waiting, bool complete) {
    Presentation::Snapshot out;
    out.groups[static_cast<size_t>(WorkPeriodMetric::carry)].resize(carry);
    out.groups[static_cast<size_t>(WorkPeriodMetric::waiting)].resize(waiting);
    out.complete = complete;
    return out;
}

TEST(PeriodCardContentTest, TheContinuityLineLinksItsCounts) {
    const std::string carry = "work-period://carry";
    const std::string waiting = "work-period://waiting";
    struct Case {
        const char* name;
        size_t carry, waiting;
        bool complete, live;
        std::optional<std::vector<WorkPeriodTextRun>> runs;
    };
    const Case cases[] = {
        {"live day, two carried", 2, 0, true, true,
         std::vector<WorkPeriodTextRun>{{"2 件工作", carry}, {"从之前延续至今。", ""}}},
        {"live, both", 3, 1, true, true,
         std::vector<WorkPeriodTextRun>{
             {"3 件工作", carry}, {"从之前延续至今；", ""}, {"1 件事项", waiting}, {"仍在等待。", ""}}},
        {"ended, incomplete, both", 1, 3, false, false,
         std::vector<WorkPeriodTextRun>{{"已记录的事项中，", ""},
                                        {"1 件工作", carry},
                                        {"从之前延续到本期末；", ""},
                                        {"3 件事项", waiting},
                                        {"截至期末仍在等待。", ""}}},
        {"ended, incomplete, waiting only", 0, 2, false, false,
         std::vector<WorkPeriodTextRun>{{"已记录的事项中，", ""}, {"2 件事项", waiting}, {"截至期末仍在等待。", ""}}},
        {"nothing carried or waiting", 0, 0, false, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(continuitySummary(endStates(c.carry, c.waiting, c.complete), c.live), c.runs);
    }
}

TEST(PeriodCardContentTest, AnalysisCardTextsAndFallbacks) {
    const std::string zone = "Asia/Shanghai";
    // Today is Wednesday 5 March; "old" has been open since February.
    HistoryBuilder builder(zone, local("2025-02-01", 9, 0, 0, zone));
    builder.at("2025-02-20", 9, 0, Kind::created, "old");
    builder.at("2025-03-05", 9, 0, Kind::progress, "new");
    Presentation period(builder.data(local("2025-03-05", 15, 0, 0, zone)));

    WorkPeriodAnalysisContent day = analysisContent(period);
    EXPECT_EQ(day.header, "每日简报");
    EXPECT_EQ(day.headerTrailing, "阶段回顾");
    EXPECT_EQ(day.headline, period.analysis().title);
    EXPECT_FALSE(day.insight);
    EXPECT_EQ(day.continuity,
              (std::vector<WorkPeriodTextRun>{{"1 件工作", "work-period://carry"}, {"从之前延续至今。", ""}}));
    ASSERT_EQ(day.findings.size(), period.analysis().findings.size());

    period.setMode(Mode::week);
    period.select("2025-02-03");  // before anything was created: nothing carried
    const WorkPeriodAnalysisContent quiet = analysisContent(period);
    EXPECT_EQ(quiet.header, "一周回顾");
    EXPECT_EQ(quiet.headerTrailing, "按本期记录整理");
    EXPECT_EQ(quiet.continuity, (std::vector<WorkPeriodTextRun>{{period.analysis().summary, ""}}));
    EXPECT_FALSE(quiet.continuity.front().text.empty());

    // A stored work review gives the headline and the insight, and the line its fixed text.
    WorkActivityReview review;
    WorkActivityReview::Row row;
    row.id = "item/new";
    row.title = "季度报告";
    row.observedSeconds = 600;
    review.rows = {row};
    period.setStoredWorkReview(review);
    period.setStoredWorkReviewKey(period.usageKey());
    ASSERT_TRUE(period.workInsight());
    const WorkPeriodAnalysisContent reviewed = analysisContent(period);
    EXPECT_EQ(reviewed.headline, *period.workHeadline());
    EXPECT_EQ(reviewed.insight, period.workInsight());
    EXPECT_EQ(reviewed.continuity, (std::vector<WorkPeriodTextRun>{{"每段活动可展开查看原记忆及关联进展。", ""}}));
}

TEST(PeriodCardContentTest, FindingRows) {
    using Item = ActiveWorkHistory::Item;
    struct Case {
        const char* name;
        size_t items;
        std::optional<std::vector<Item>> previous;
        const char* evidence;
    };
    const Case cases[] = {
        {"four items", 4, std::nullopt, "4 件事项 · 查看依据"},
        {"no items", 0, std::nullopt, "0 件事项 · 查看依据"},
        {"two periods, even empty", 2, std::vector<Item>{}, "查看两期依据"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Presentation::Finding finding;
        finding.items.resize(c.items);
        finding.previousItems = c.previous;
        EXPECT_EQ(findingEvidence(finding), c.evidence);
    }
    const std::pair<WorkPeriodMetric, Role> roles[] = {
        {WorkPeriodMetric::waiting, Role::waiting}, {WorkPeriodMetric::completed, Role::positive},
        {WorkPeriodMetric::progress, Role::accent}, {WorkPeriodMetric::created, Role::ink},
        {WorkPeriodMetric::carry, Role::ink},       {WorkPeriodMetric::resumed, Role::ink}};
    for (const auto& [metric, role] : roles) EXPECT_EQ(findingRole(metric), role) << rawValue(metric);

    // A finding row drills down from an open sheet.
    const std::string zone = "Asia/Shanghai";
    Presentation period(emptyData(local("2025-03-05", 15, 0, 0, zone), zone));
    openFindingSheet(period, "results");
    EXPECT_EQ(period.sheet(), Presentation::Sheet::findingSheet("results"));
    EXPECT_TRUE(period.sheetHistory().empty());
    openFindingSheet(period, "comparison");
    EXPECT_EQ(period.sheetHistory(), std::vector{Presentation::Sheet::findingSheet("results")});
}

TEST(PeriodCardContentTest, OnlyWorkPeriodLinksToCarryOrWaitingOpenAnything) {
    struct Case {
        const char* address;
        std::optional<WorkPeriodMetric> metric;
    };
    const Case cases[] = {
        {"work-period://carry", WorkPeriodMetric::carry},
        {"work-period://waiting", WorkPeriodMetric::waiting},
        {"work-period://waiting/more?x#y", WorkPeriodMetric::waiting},
        {"work-period://completed", std::nullopt},
        {"work-period://progress", std::nullopt},
        {"work-period://", std::nullopt},
        {"work-period:carry", std::nullopt},
        {"Work-Period://carry", std::nullopt},
        {"https://carry", std::nullopt},
        {"work-periods://carry", std::nullopt},
        {"carry", std::nullopt},
        {"", std::nullopt},
    };
    const std::string zone = "Asia/Shanghai";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(periodLinkMetric(c.address), c.metric);
        Presentation period(emptyData(local("2025-03-05", 15, 0, 0, zone), zone));
        EXPECT_EQ(openPeriodLink(period, c.address), c.metric.has_value());
        if (c.metric)
            EXPECT_EQ(period.sheet(), Presentation::Sheet::metricSheet(*c.metric));
        else
            EXPECT_FALSE(period.sheet());
    }
    // From an open sheet the link drills down.
    Presentation period(emptyData(local("2025-03-05", 15, 0, 0, zone), zone));
    period.show(Presentation::Sheet::plain(Presentation::Sheet::Kind::statistics), false);
    EXPECT_TRUE(openPeriodLink(period, "work-period://waiting"));
    EXPECT_EQ(period.sheetHistory(), std::vector{Presentation::Sheet::plain(Presentation::Sheet::Kind::statistics)});
}

}  // namespace

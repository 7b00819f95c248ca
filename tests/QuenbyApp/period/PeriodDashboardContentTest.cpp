// The review page's contents as plain values: tiles, the date row, notices,
// the footer and its menu, the actions and the card arrangement.

#include <gtest/gtest.h>

#include "PeriodHistoryFixture.h"
#include "QuenbyApp/home/AmbrelHomePresentation.h"
#include "QuenbyApp/period/PeriodDashboardContent.h"
#include "QuenbyApp/window/LocalTimeText.h"

using namespace quenby;
using namespace quenby::app;
using namespace quenby::app::periodtest;

namespace {

using Mode = AmbrelPeriodPresentation::Mode;
using Sheet = AmbrelPeriodPresentation::Sheet;
using Kind = ActiveWorkHistory::Event::Kind;

const std::string kZone = "Asia/Shanghai";
// Friday 7 March 2025, 15:00.
const Timestamp kNow = local("2025-03-07", 15, 0, 0, kZone);

// Saved since 1 January; on the 6th one item progressed, on the 7th three
// changed and one was completed.
WorkPeriodData month() {
    HistoryBuilder b(kZone, local("2025-01-01", 9, 0, 0, kZone));
    b.at("2025-01-01", 9, 0, Kind::baseline, "a")
        .at("2025-01-01", 9, 0, Kind::baseline, "b")
        .at("2025-03-06", 11, 0, Kind::progress, "a", "progressing", "draft")
        .at("2025-03-07", 10, 0, Kind::progress, "a", "progressing", "review")
        .at("2025-03-07", 11, 0, Kind::completed, "b", "completed")
        .at("2025-03-07", 12, 0, Kind::created, "c");
    return b.data(kNow, {item("a"), item("b", "completed"), item("c")});
}

// A history begun this morning: nothing before it can be counted.
WorkPeriodData begunThisMorning() {
    HistoryBuilder b(kZone, local("2025-03-07", 9, 0, 0, kZone));
    b.at("2025-03-07", 9, 0, Kind::baseline, "a").at("2025-03-07", 10, 0, Kind::progress, "a", "progressing", "x");
    return b.data(kNow, {item("a")});
}

TEST(PeriodDashboardContentTest, TilesShowCountsTooltipsAndNames) {
    AmbrelPeriodPresentation period(month());
    const auto tiles = dashboardTiles(period);
    ASSERT_EQ(tiles.size(), 3u);
    const WorkPeriodMetric order[] = {WorkPeriodMetric::progress, WorkPeriodMetric::completed,
                                      WorkPeriodMetric::created};
    const char* labels[] = {"有进展", "已完成", "新增事项"};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(labels[i]);
        EXPECT_EQ(tiles[i].metric, order[i]);
        EXPECT_EQ(tiles[i].label, labels[i]);
        EXPECT_EQ(tiles[i].count, period.current().countLabel(order[i]));
        EXPECT_EQ(tiles[i].tooltip,
                  period.delta(order[i], false) + "\n" + workDashboardTiles()[i].definition);
        EXPECT_EQ(tiles[i].accessibleName, std::string(labels[i]) + "，" + tiles[i].count + "，查看明细");
        EXPECT_EQ(tiles[i].tooltip.find("较昨日同期 "), 0u) << tiles[i].tooltip;
    }
    EXPECT_EQ(tiles[1].count, "1");
    EXPECT_EQ(tiles[1].accessibleName, "已完成，1，查看明细");
    EXPECT_EQ(workDashboardTiles()[0].role, WorkPeriodStyle::Role::accent);
    EXPECT_EQ(workDashboardTiles()[1].role, WorkPeriodStyle::Role::positive);
    EXPECT_EQ(workDashboardTiles()[2].role, std::nullopt);
}

TEST(PeriodDashboardContentTest, AnIncompleteDayShowsDashesAndNoComparison) {
    AmbrelPeriodPresentation period(begunThisMorning());
    const auto tiles = dashboardTiles(period);
    ASSERT_EQ(tiles.size(), 3u);
    EXPECT_EQ(tiles[1].count, "—");
    EXPECT_EQ(tiles[1].accessibleName, "已完成，—，查看明细");
    for (const auto& tile : tiles) EXPECT_EQ(tile.tooltip.find("暂无可比数据\n"), 0u) << tile.tooltip;
}

TEST(PeriodDashboardContentTest, DateRowFollowsTheSelectedPeriod) {
    struct Case {
        Mode mode;
        const char* selected;
        bool live, back, forward;
        const char* present;
    };
    const Case cases[] = {
        {Mode::day, "2025-03-07", true, true, false, "今天"},
        {Mode::day, "2025-03-06", false, true, true, "今天"},
        {Mode::day, "2025-01-02", false, true, true, "今天"},
        {Mode::day, "2025-01-01", false, false, true, "今天"},  // the earliest day
        {Mode::week, "2025-03-07", true, true, false, "本周"},
        {Mode::week, "2025-02-26", false, true, true, "本周"},  // a past week
        {Mode::week, "2025-01-08", false, true, true, "本周"},
        {Mode::week, "2025-01-01", false, false, true, "本周"},  // starts before the earliest day
    };
    AmbrelPeriodPresentation period(month());
    ASSERT_EQ(period.data().minDate(), "2025-01-01");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.selected) + (c.mode == Mode::week ? " week" : " day"));
        period.setMode(c.mode);
        period.select(c.selected);
        EXPECT_EQ(dashboardStatusLine(period), c.live ? "截至 " + LocalTimeText(kZone, "").monthDayTime(kNow)
                                                      : "本期已结束 · 按保存记录回顾");
        EXPECT_EQ(dashboardCanGoBack(period), c.back);
        EXPECT_EQ(period.canGoForward(), c.forward);
        EXPECT_STREQ(dashboardPresentTitle(period.mode()), c.present);
    }
}

TEST(PeriodDashboardContentTest, NoticesForTheRuntimeAndTheCoverage) {
    AmbrelPeriodPresentation full(month());
    AmbrelPeriodPresentation partial(begunThisMorning());
    ASSERT_FALSE(full.coverageNotice());
    ASSERT_TRUE(partial.coverageNotice());
    AmbrelHomePresentation home;

    home.setRuntime(WorkHomeRuntime::running);
    EXPECT_TRUE(dashboardNotices(home.runtime(), home.statusDetail(), full).empty());
    EXPECT_EQ(dashboardNotices(home.runtime(), home.statusDetail(), partial),
              std::vector<std::string>{*partial.coverageNotice()});

    home.setRuntime(WorkHomeRuntime::paused);
    EXPECT_EQ(dashboardNotices(home.runtime(), home.statusDetail(), full),
              std::vector<std::string>{"记录、自动整理和主动提醒已暂停。"});
    EXPECT_EQ(dashboardNotices(home.runtime(), home.statusDetail(), partial),
              (std::vector<std::string>{"记录、自动整理和主动提醒已暂停。", *partial.coverageNotice()}));

    for (WorkHomeRuntime state : {WorkHomeRuntime::pausing, WorkHomeRuntime::connectionIssue,
                                  WorkHomeRuntime::needsSetup}) {
        SCOPED_TRACE(rawValue(state));
        home.setRuntime(state);
        home.setRuntimeDetail("stored detail");
        EXPECT_EQ(dashboardNotices(home.runtime(), home.statusDetail(), full),
                  std::vector<std::string>{"stored detail"});
    }
}

TEST(PeriodDashboardContentTest, YesterdayButtonReadsReadyUntilOpened) {
    AmbrelPeriodPresentation quiet(begunThisMorning());
    EXPECT_EQ(dashboardYesterdayTitle(quiet), std::nullopt);

    AmbrelPeriodPresentation period(month());
    AmbrelHomePresentation home;
    period.setMode(Mode::week);
    period.select("2025-02-26");
    period.show(Sheet::plain(Sheet::Kind::statistics), false);
    period.show(Sheet::metricSheet(WorkPeriodMetric::progress), true);
    EXPECT_EQ(dashboardYesterdayTitle(period), "昨日简报已就绪");

    performDashboardAction(WorkDashboardAction::yesterdayBrief, home, period);
    EXPECT_EQ(period.mode(), Mode::day);
    EXPECT_EQ(period.selectedDate(), "2025-03-06");
    EXPECT_EQ(period.sheet(), Sheet::plain(Sheet::Kind::brief));
    EXPECT_TRUE(period.sheetHistory().empty());
    EXPECT_EQ(dashboardYesterdayTitle(period), "昨日简报");
}

TEST(PeriodDashboardContentTest, ActionsOpenTheirSheetsWithoutATrail) {
    struct Case {
        WorkDashboardAction action;
        Sheet::Kind kind;
    };
    const Case cases[] = {{WorkDashboardAction::workReview, Sheet::Kind::workReview},
                          {WorkDashboardAction::statistics, Sheet::Kind::statistics},
                          {WorkDashboardAction::usage, Sheet::Kind::usage},
                          {WorkDashboardAction::definitions, Sheet::Kind::definitions}};
    AmbrelHomePresentation home;
    std::vector<WorkHomeAction> sent;
    home.onAction = [&](WorkHomeAction a) { sent.push_back(a); };
    AmbrelPeriodPresentation period(month());
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        period.show(Sheet::metricSheet(WorkPeriodMetric::created), false);
        performDashboardAction(c.action, home, period);
        EXPECT_EQ(period.sheet(), Sheet::plain(c.kind));
        EXPECT_TRUE(period.sheetHistory().empty());
    }
    EXPECT_TRUE(sent.empty());

    period.closeSheets();
    performDashboardAction(WorkDashboardAction::showCurrent, home, period);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].kind, WorkHomeAction::Kind::showCurrent);
    EXPECT_FALSE(period.sheet());
    // Without a hook the entry does nothing.
    home.onAction = nullptr;
    performDashboardAction(WorkDashboardAction::showCurrent, home, period);

    const auto& menu = dashboardMenuEntries();
    EXPECT_STREQ(menu[0].title, "正在推进");
    EXPECT_EQ(menu[0].action, WorkDashboardAction::showCurrent);
    EXPECT_STREQ(menu[1].title, "App 使用记录");
    EXPECT_EQ(menu[1].action, WorkDashboardAction::usage);
    EXPECT_STREQ(menu[2].title, "统计口径");
    EXPECT_EQ(menu[2].action, WorkDashboardAction::definitions);
}

TEST(PeriodDashboardContentTest, ChoosingAModeClosesEverySheetFirst) {
    AmbrelPeriodPresentation period(month());
    period.show(Sheet::plain(Sheet::Kind::statistics), false);
    period.show(Sheet::metricSheet(WorkPeriodMetric::progress), true);
    ASSERT_EQ(period.sheetHistory().size(), 1u);
    std::vector<std::pair<bool, Mode>> seen;  // sheet present, mode, at each change
    const uint64_t token = period.addChangeObserver([&] { seen.emplace_back(period.sheet().has_value(), period.mode()); });
    chooseDashboardMode(period, Mode::week);
    period.removeChangeObserver(token);
    EXPECT_FALSE(period.sheet());
    EXPECT_TRUE(period.sheetHistory().empty());
    EXPECT_EQ(period.mode(), Mode::week);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), std::make_pair(false, Mode::day));
}

TEST(PeriodDashboardContentTest, CardsStandSideBySideFrom638) {
    const std::pair<double, WorkDashboardCardArrangement> cases[] = {
        {592, WorkDashboardCardArrangement::stacked},
        {637.5, WorkDashboardCardArrangement::stacked},
        {638, WorkDashboardCardArrangement::sideBySide},
        {800, WorkDashboardCardArrangement::sideBySide},
        {0, WorkDashboardCardArrangement::stacked},
    };
    for (const auto& [width, expected] : cases) EXPECT_EQ(dashboardCardArrangement(width), expected) << width;
}

}  // namespace

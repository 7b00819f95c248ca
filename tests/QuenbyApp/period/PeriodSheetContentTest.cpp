// The detail sheet's column as a plain value: every kind's blocks, the rows
// and what they open, the empty texts, the stale notices and where the
// coverage notice goes.

#include <gtest/gtest.h>

#include <algorithm>

#include "PeriodHistoryFixture.h"
#include "QuenbyApp/period/PeriodSheetContent.h"
#include "QuenbyApp/period/PeriodSheetTexts.h"

using namespace quenby;
using namespace quenby::app;
using namespace quenby::app::periodtest;

namespace {

using Presentation = AmbrelPeriodPresentation;
using Mode = Presentation::Mode;
using Sheet = Presentation::Sheet;
using SheetKind = Sheet::Kind;
using Block = PeriodSheetBlock;
using BlockKind = Block::Kind;

const std::string kZone = "Asia/Shanghai";
// Friday 7 March 2025, 15:00.
const Timestamp kNow = local("2025-03-07", 15, 0, 0, kZone);

// Saved since 1 January: on the 6th "a" progressed; on the 7th "a"
// progressed, "b" was completed, "c" created and "w" began waiting.
HistoryBuilder monthBuilder(bool yesterdayProgress = true) {
    HistoryBuilder b(kZone, local("2025-01-01", 9, 0, 0, kZone));
    b.at("2025-01-01", 9, 0, Kind::baseline, "a").at("2025-01-01", 9, 0, Kind::baseline, "b");
    b.at("2025-01-01", 9, 0, Kind::baseline, "w");
    if (yesterdayProgress) b.at("2025-03-06", 11, 0, Kind::progress, "a", "progressing", "draft");
    b.at("2025-03-07", 10, 0, Kind::progress, "a", "progressing", "review")
        .at("2025-03-07", 11, 0, Kind::completed, "b", "completed", "shipped")
        .at("2025-03-07", 12, 0, Kind::created, "c")
        .at("2025-03-07", 13, 0, Kind::waiting, "w", "waiting", "asked legal");
    return b;
}

WorkPeriodData month(std::optional<std::string> issue = std::nullopt, bool yesterdayProgress = true) {
    return monthBuilder(yesterdayProgress)
        .data(kNow, {item("a"), item("b", "completed"), item("c"), item("w", "waiting")}, std::move(issue));
}

std::vector<Block> column(Presentation& period, const Sheet& sheet) {
    period.show(sheet, false);
    return periodSheetContent(period).blocks;
}

std::vector<BlockKind> kinds(const std::vector<Block>& blocks) {
    std::vector<BlockKind> out;
    for (const Block& block : blocks) out.push_back(block.kind);
    return out;
}

std::vector<std::string> ids(const std::vector<Block>& blocks, BlockKind kind) {
    std::vector<std::string> out;
    for (const Block& block : blocks)
        if (block.kind == kind) out.push_back(block.id);
    return out;
}

void expectHeading(const Block& block, const Presentation& period, const std::string& title,
                   const std::string& subtitle) {
    EXPECT_EQ(block.kind, BlockKind::heading);
    EXPECT_EQ(block.label, period.rangeLabel());
    EXPECT_EQ(block.title, title);
    EXPECT_EQ(block.text, subtitle);
}

TEST(PeriodSheetContentTest, MetricSheetsListTheirGroupAsOfThePeriodMoment) {
    Presentation period(month());
    const Presentation::Snapshot& now = period.current();
    struct Case {
        WorkPeriodMetric metric;
        std::vector<std::string> items;
        std::vector<std::string> states;
    };
    const Case cases[] = {
        {WorkPeriodMetric::progress, {"a", "b"}, {"当时：推进中", "当时：已完成"}},
        {WorkPeriodMetric::completed, {"b"}, {"当时：已完成"}},
        {WorkPeriodMetric::waiting, {"w"}, {"当时：等待外部"}},
        {WorkPeriodMetric::resumed, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rawValue(c.metric));
        const auto blocks = column(period, Sheet::metricSheet(c.metric));
        ASSERT_FALSE(blocks.empty());
        expectHeading(blocks[0], period, workPeriodMetricLabel(c.metric), workPeriodMetricDefinition(c.metric));
        if (c.items.empty()) {
            ASSERT_EQ(kinds(blocks), (std::vector{BlockKind::heading, BlockKind::emptyText}));
            EXPECT_EQ(blocks[1].text, kPeriodNoItems);
            continue;
        }
        std::vector<std::string> rowIDs = ids(blocks, BlockKind::itemRow);
        std::sort(rowIDs.begin(), rowIDs.end());
        EXPECT_EQ(rowIDs, c.items);
        ASSERT_EQ(blocks.size(), 1 + c.items.size());
        for (size_t i = 1; i < blocks.size(); ++i) {
            const Block& row = blocks[i];
            SCOPED_TRACE(row.id);
            EXPECT_EQ(row.kind, BlockKind::itemRow);
            EXPECT_EQ(row.title, row.id);
            EXPECT_EQ(row.text, period.metricText(row.id, c.metric, now));
            EXPECT_EQ(row.opens, Sheet::itemSheet(row.id, now.through));
            const size_t at = std::find(c.items.begin(), c.items.end(), row.id) - c.items.begin();
            EXPECT_EQ(row.state, c.states[at]);
        }
    }
    EXPECT_EQ(column(period, Sheet::metricSheet(WorkPeriodMetric::waiting))[1].text, "asked legal");
}

TEST(PeriodSheetContentTest, EmptyListsSayWhetherTheRecordIsComplete) {
    struct Case {
        const char* name;
        WorkPeriodData data;
        const char* text;
        bool coverage;
    };
    HistoryBuilder quiet(kZone, local("2025-01-01", 9, 0, 0, kZone));
    quiet.at("2025-01-01", 9, 0, Kind::baseline, "a");
    const Case cases[] = {
        {"complete", quiet.data(kNow, {item("a")}), kPeriodNoItems, false},
        {"no history", emptyData(kNow, kZone), kPeriodNoDetails, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Presentation period(c.data);
        const auto blocks = column(period, Sheet::metricSheet(WorkPeriodMetric::completed));
        const Block& last = blocks.back();
        EXPECT_EQ(last.kind, BlockKind::emptyText);
        EXPECT_EQ(last.text, c.text);
        EXPECT_EQ(blocks.size(), c.coverage ? 3u : 2u);
        if (c.coverage) {
            EXPECT_EQ(blocks[1].text, *period.coverageNotice());
        }
    }
}

TEST(PeriodSheetContentTest, AnItemWithoutAStateAtTheMomentIsUnknown) {
    Presentation period(month());
    Presentation::Snapshot snapshot = period.current();
    const Presentation::Items items = snapshot.group(WorkPeriodMetric::progress);
    ASSERT_EQ(items.size(), 2u);
    // The states of that moment lack the first item; a snapshot may also have none at all.
    auto states = std::make_shared<Presentation::ItemStates>(*snapshot.states);
    states->erase(items[0]->id);
    snapshot.states = states;
    auto rows = periodItemRows(period, items, WorkPeriodMetric::progress, snapshot);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].state, "当时：未知");
    EXPECT_NE(rows[1].state, "当时：未知");
    snapshot.states = nullptr;
    rows = periodItemRows(period, items, WorkPeriodMetric::progress, snapshot);
    EXPECT_EQ(rows[1].state, "当时：未知");

    // Empty lists take the completeness of the snapshot they belong to.
    snapshot.complete = false;
    rows = periodItemRows(period, {}, WorkPeriodMetric::progress, snapshot);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text, kPeriodNoDetails);
}

TEST(PeriodSheetContentTest, DistributionSheetsAndTheirStaleNotice) {
    Presentation period(month());
    auto blocks = column(period, Sheet::distributionSheet("completed"));
    ASSERT_EQ(kinds(blocks), (std::vector{BlockKind::heading, BlockKind::itemRow}));
    expectHeading(blocks[0], period, "已完成", "本期有进展、截至期末为此状态的事项。");
    EXPECT_EQ(blocks[1].id, "b");
    EXPECT_EQ(blocks[1].text, period.metricText("b", WorkPeriodMetric::progress, period.current()));

    // The status is gone: only the notice, still under the range label.
    blocks = column(period, Sheet::distributionSheet("at_risk"));
    ASSERT_EQ(blocks.size(), 1u);
    expectHeading(blocks[0], period, "这段时间的记录已有更新", "返回首页可查看最新的分布与对应事项。");

    // An entry without items still has its heading, then the empty text.
    blocks = periodDistributionSheet(period, {{"waiting", "等待外部", {}}}, "waiting");
    ASSERT_EQ(kinds(blocks), (std::vector{BlockKind::heading, BlockKind::emptyText}));
    EXPECT_EQ(blocks[1].text, kPeriodNoItems);
}

TEST(PeriodSheetContentTest, AComparedFindingListsBothPeriods) {
    Presentation period(month());
    auto blocks = column(period, Sheet::findingSheet("comparison"));
    const Presentation::Snapshot& previous = period.previous();
    ASSERT_EQ(kinds(blocks), (std::vector{BlockKind::heading, BlockKind::note, BlockKind::caption, BlockKind::itemRow,
                                          BlockKind::itemRow, BlockKind::caption, BlockKind::itemRow}));
    EXPECT_EQ(blocks[0].title, "推进事项数增加了");
    EXPECT_EQ(blocks[1].text, "按相同周期范围和截止时刻比较已保存的变化。数量变化不代表效率、工时或工作质量。");
    EXPECT_EQ(blocks[2].title, "本期的事实依据");
    EXPECT_FALSE(blocks[2].comparison);
    EXPECT_TRUE(blocks[5].comparison);
    EXPECT_EQ(blocks[5].title, "昨日同期 · 3月6日 · 截至 " + period.timestamp(previous.through));
    EXPECT_EQ(period.comparisonLabel(), "昨日同期");
    // The previous period's row opens the item as of that period's moment.
    EXPECT_EQ(blocks[6].id, "a");
    EXPECT_EQ(blocks[6].opens, Sheet::itemSheet("a", previous.through));
    EXPECT_EQ(blocks[6].text, "draft");
    EXPECT_EQ(blocks[3].opens->through, period.current().through);

    // Nothing progressed the day before: the caption stays, over the empty text.
    Presentation quieter(month(std::nullopt, false));
    blocks = column(quieter, Sheet::findingSheet("comparison"));
    ASSERT_GE(blocks.size(), 2u);
    EXPECT_EQ(blocks[blocks.size() - 2].kind, BlockKind::caption);
    EXPECT_TRUE(blocks[blocks.size() - 2].comparison);
    EXPECT_EQ(blocks.back().kind, BlockKind::emptyText);
    EXPECT_EQ(blocks.back().text, kPeriodNoItems);
}

TEST(PeriodSheetContentTest, FindingsByIdNoteAndComparison) {
    Presentation period(month());
    Presentation::Finding first{.id = "x", .title = "first", .text = "one", .items = {item("a")}, .note = ""};
    Presentation::Finding second{.id = "x", .title = "second", .text = "two", .items = {}, .note = "n"};
    Presentation::Finding compared{
        .id = "y", .title = "t", .text = "s", .items = {}, .previousItems = std::vector<ActiveWorkHistory::Item>{},
        .note = "n"};
    struct Case {
        const char* id;
        std::vector<BlockKind> kinds;
        const char* title;
    };
    const Case cases[] = {
        // The first of two findings with one id; no note box for its empty note; no comparison without previous items.
        {"x", {BlockKind::heading, BlockKind::caption, BlockKind::itemRow}, "first"},
        // Previous items present but empty: the comparison caption, then the empty text.
        {"y",
         {BlockKind::heading, BlockKind::note, BlockKind::caption, BlockKind::emptyText, BlockKind::caption,
          BlockKind::emptyText},
         "t"},
        {"gone", {BlockKind::heading}, "这段时间的记录已有更新"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const auto blocks = periodFindingSheet(period, {first, second, compared}, c.id);
        EXPECT_EQ(kinds(blocks), c.kinds);
        ASSERT_FALSE(blocks.empty());
        EXPECT_EQ(blocks[0].title, c.title);
        EXPECT_EQ(blocks[0].label, period.rangeLabel());
    }
    const auto stale = periodFindingSheet(period, {}, "results");
    ASSERT_EQ(stale.size(), 1u);
    EXPECT_EQ(stale[0].text, "返回首页可查看最新的分析与依据。");
}

TEST(PeriodSheetContentTest, TheCoverageNoticeGoesWhereTheKindShowsIt) {
    Presentation period(month("记录读取失败"));
    WorkActivityReview review;
    review.rows.push_back({.id = "item/a", .title = "A"});
    period.setStoredWorkReviewKey(period.usageKey());
    period.setStoredWorkReview(review);
    struct Case {
        const char* name;
        Sheet sheet;
        int at;  // the notice's index, -1 for none
    };
    const Case cases[] = {
        {"metric", Sheet::metricSheet(WorkPeriodMetric::progress), 1},
        {"distribution", Sheet::distributionSheet("completed"), 1},
        {"stale distribution", Sheet::distributionSheet("shelved"), -1},
        {"finding", Sheet::findingSheet("results"), 2},  // after the finding's own note
        {"stale finding", Sheet::findingSheet("gone"), -1},
        {"item", Sheet::itemSheet("a", kNow), 0},
        {"activity", Sheet::activitySheet("item/a"), -1},
        {"stale activity", Sheet::activitySheet("item/z"), -1},
        {"timeline", Sheet::timelineEventsSheet({}), -1},
        {"brief", Sheet::plain(SheetKind::brief), 1},
        {"definitions", Sheet::plain(SheetKind::definitions), -1},
        {"usage", Sheet::plain(SheetKind::usage), -1},
        {"statistics", Sheet::plain(SheetKind::statistics), 1},
        {"work review", Sheet::plain(SheetKind::workReview), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto blocks = column(period, c.sheet);
        int found = -1;
        for (size_t i = 0; i < blocks.size(); ++i)
            if (blocks[i].kind == BlockKind::note && blocks[i].text == "记录读取失败") found = static_cast<int>(i);
        EXPECT_EQ(found, c.at);
    }
}

TEST(PeriodSheetContentTest, AnActivityCountsOnlyInTheReviewOfTheCurrentKey) {
    Presentation period(month());
    WorkActivityReview review;
    review.rows.push_back({.id = "activity/1", .title = "first"});
    review.rows.push_back({.id = "activity/2", .title = "second"});
    review.rows.push_back({.id = "activity/2", .title = "duplicate"});
    const Sheet sheet = Sheet::activitySheet("activity/2");
    const auto stale = [&](const char* name) {
        SCOPED_TRACE(name);
        const auto blocks = column(period, sheet);
        ASSERT_EQ(blocks.size(), 1u);
        expectHeading(blocks[0], period, "活动记录已有更新", "返回工作脉络可查看当前记录。");
    };
    stale("nothing stored");
    // A review holding the row, but loaded for another key.
    period.setStoredWorkReviewKey("week:2025-03-03");
    period.setStoredWorkReview(review);
    stale("another key");
    period.setStoredWorkReviewKey(period.usageKey());
    period.setStoredWorkReview(std::nullopt);
    stale("the key without a review");
    period.setStoredWorkReview(review);
    const auto blocks = column(period, sheet);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].kind, BlockKind::hosted);
    EXPECT_EQ(blocks[0].hosted, PeriodSheetHosted::activityDetail);
    ASSERT_TRUE(blocks[0].row);
    EXPECT_EQ(blocks[0].row->title, "second");
    // Another mode changes the key: stale again.
    period.setMode(Mode::week);
    stale("week mode");
}

TEST(PeriodSheetContentTest, TimelineRowsAreTheMomentsEventsInSnapshotOrder) {
    HistoryBuilder b = monthBuilder();
    b.at("2025-03-07", 14, 0, Kind::baseline, "late");
    Presentation period(b.data(kNow, {item("a"), item("c"), item("late")}));
    const auto& events = period.current().events;
    const ActiveWorkHistory::Event* created = nullptr;
    const ActiveWorkHistory::Event* baseline = nullptr;
    const ActiveWorkHistory::Event* progress = nullptr;
    for (const auto* event : events) {
        if (event->kind == Kind::created) created = event;
        if (event->kind == Kind::baseline && event->item.id == "late") baseline = event;
        if (event->kind == Kind::progress) progress = event;
    }
    ASSERT_TRUE(created && baseline && progress);
    const ActiveWorkHistory::Event* older = period.data().history->events.front().kind == Kind::baseline
                                                ? &period.data().history->events.front()
                                                : nullptr;
    ASSERT_TRUE(older);

    // Given out of order and with ids of another period: snapshot order, foreign ids skipped.
    auto blocks = column(period, Sheet::timelineEventsSheet({baseline->id, older->id, created->id, progress->id}));
    ASSERT_EQ(blocks.size(), 4u);
    expectHeading(blocks[0], period, "这一刻的事项变化", "按保存时刻回查；之后的完成或重开不会改写这里的历史记录。");
    EXPECT_EQ(ids(blocks, BlockKind::timelineRow),
              (std::vector{progress->id.string(), created->id.string(), baseline->id.string()}));
    const Block& row = blocks[2];
    EXPECT_EQ(row.label, period.timestamp(created->recordedAt) + " · 首次纳入关注");
    EXPECT_EQ(row.title, "c");
    EXPECT_EQ(row.text, eventText(*created));
    EXPECT_EQ(row.state, "查看当时状态与来源 →");
    EXPECT_EQ(row.opens, Sheet::itemSheet("c", created->recordedAt));
    EXPECT_EQ(blocks[3].label, period.timestamp(baseline->recordedAt) + " · 已有状态（更早的变化未留存）");

    // Only foreign ids: the heading alone, no empty text.
    blocks = column(period, Sheet::timelineEventsSheet({older->id, Uuid::random()}));
    EXPECT_EQ(kinds(blocks), std::vector{BlockKind::heading});
}

TEST(PeriodSheetContentTest, FixedSheetsAndTheirHostedViews) {
    Presentation period(month());
    struct Case {
        const char* name;
        Mode mode;
        Sheet sheet;
        const char* title;
        const char* subtitle;
        std::vector<PeriodSheetHosted> hosted;
        bool link;
    };
    using H = PeriodSheetHosted;
    const Case cases[] = {
        {"day brief", Mode::day, Sheet::plain(SheetKind::brief), "每日简报", "按已保存的事项变化整理。", {H::analysis},
         false},
        {"week brief", Mode::week, Sheet::plain(SheetKind::brief), "一周回顾", "按已保存的事项变化整理。",
         {H::analysis}, false},
        {"usage", Mode::day, Sheet::plain(SheetKind::usage), "App 使用记录", "作为活动线索查看，不衡量投入或效率。",
         {H::usage}, false},
        {"statistics", Mode::week, Sheet::plain(SheetKind::statistics), "日周统计",
         "从已记录的变化回看，不用数量衡量效率。", {H::trend, H::distribution, H::analysis}, true},
        {"work review", Mode::day, Sheet::plain(SheetKind::workReview), "全部工作与来源",
         "内容来自已有记忆，事项关联与用时保留原有口径。", {H::workReview}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        period.setMode(c.mode);
        const auto blocks = column(period, c.sheet);
        ASSERT_FALSE(blocks.empty());
        expectHeading(blocks[0], period, c.title, c.subtitle);
        std::vector<H> hosted;
        for (const Block& block : blocks)
            if (block.kind == BlockKind::hosted) hosted.push_back(block.hosted);
        EXPECT_EQ(hosted, c.hosted);
        EXPECT_EQ(blocks.back().kind, c.link ? BlockKind::link : BlockKind::hosted);
        if (c.link) {
            EXPECT_EQ(blocks.back().title, "App 使用记录");
            EXPECT_EQ(blocks.back().opens, Sheet::plain(SheetKind::usage));
        }
    }

    // The item sheet hosts the history at the sheet's moment, under no heading.
    const Timestamp moment = kNow.addingSeconds(-3600);
    const auto item = column(period, Sheet::itemSheet("b", moment));
    ASSERT_EQ(item.size(), 1u);
    EXPECT_EQ(item[0].hosted, H::itemHistory);
    EXPECT_EQ(item[0].id, "b");
    EXPECT_EQ(item[0].through, moment);
}

TEST(PeriodSheetContentTest, DefinitionsListTheMetricsThenTheSevenNotes) {
    Presentation period(month("记录读取失败"));
    const auto blocks = column(period, Sheet::plain(SheetKind::definitions));
    ASSERT_EQ(blocks.size(), 1u + 6 + 1 + 7);
    expectHeading(blocks[0], period, "这些数字分别在说什么", "从不同角度回看进展，不用数量给一天打分。");
    EXPECT_EQ(ids(blocks, BlockKind::definition),
              (std::vector<std::string>{"progress", "completed", "created", "carry", "waiting", "resumed"}));
    EXPECT_EQ(blocks[1].title, "有进展");
    EXPECT_EQ(blocks[6].title, "解除等待");
    EXPECT_EQ(blocks[6].text, "期间从等待变为推进中或有风险的事项，按事项去重；之后可能再次等待。");
    EXPECT_EQ(blocks[7].kind, BlockKind::divider);
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(blocks[8 + i].kind, BlockKind::note);
        EXPECT_EQ(blocks[8 + i].text, periodDefinitionNotes()[i]);
    }
    EXPECT_EQ(blocks[8].text.rfind("日期按本地工作日 04:00 到次日 04:00", 0), 0u);
    // The sixth note: four lines.
    const std::string& sixth = blocks[13].text;
    EXPECT_EQ(std::count(sixth.begin(), sixth.end(), '\n'), 3);
    EXPECT_EQ(sixth.rfind("活动内容来自本期工作记忆", 0), 0u);
    EXPECT_NE(sixth.find("\n关联用时是估算"), std::string::npos);
    EXPECT_NE(sixth.find("\n旧记忆仍可回顾"), std::string::npos);
    EXPECT_EQ(blocks[14].text, "首页读取工作记忆、来源活动、事项回顾与本地使用区间，不调用模型、不更改状态。管理事项请使用原有「正在推进」。");
}

TEST(PeriodSheetContentTest, TheBackButtonFollowsTheTrail) {
    Presentation period(month());
    EXPECT_EQ(periodSheetContent(period), PeriodSheetContent{});
    period.show(Sheet::metricSheet(WorkPeriodMetric::completed), false);
    EXPECT_FALSE(periodSheetContent(period).showsBack);
    period.show(Sheet::itemSheet("b", kNow), true);
    EXPECT_TRUE(periodSheetContent(period).showsBack);
    period.back();
    EXPECT_FALSE(periodSheetContent(period).showsBack);
    // The same sheet over the same data gives an equal value.
    EXPECT_EQ(periodSheetContent(period), periodSheetContent(period));
}

}  // namespace

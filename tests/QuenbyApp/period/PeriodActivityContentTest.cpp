// What the detail of one reviewed piece of work shows: its time, its linked
// item with the ways back, its activities, and where "查看事项变化" leads.

#include <gtest/gtest.h>

#include "ActivityReviewFixture.h"
#include "QuenbyApp/period/PeriodActivityContent.h"

using namespace quenby;
using namespace quenby::app;
using namespace quenby::app::periodtest;

namespace {

using Presentation = AmbrelPeriodPresentation;
using Sheet = Presentation::Sheet;

const std::string& kZone = kReviewZone;

// Item "a" seen on Friday 7 March; `now` decides whether that day still runs.
Presentation makePeriod(Timestamp now) {
    return Presentation(fridayWork(now));
}

TEST(PeriodActivityContentTest, TimeBlockShowsOnlyTheKindsOfTimeAttributed) {
    Presentation period = makePeriod(local("2025-03-07", 15, 0, 0, kZone));
    const struct {
        double observed, historical;
        const char* total;
        std::optional<std::string> observedLine, historicalLine;
    } cases[] = {
        {0, 0, "用时未确定", std::nullopt, std::nullopt},
        {0, 1800, "约 30 分钟", std::nullopt, "历史活动估算 · 30 分钟"},
        {3900, 0, "约 1 小时 5 分钟", "前台区间关联 · 1 小时 5 分钟", std::nullopt},
        {1200, 659, "约 30 分钟", "前台区间关联 · 20 分钟", "历史活动估算 · 10 分钟"},
        {30, 0, "约 不足 1 分钟", "前台区间关联 · 不足 1 分钟", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.total);
        WorkActivityReview::Row row;
        row.id = "activity/x";
        row.title = "浏览资料";
        row.observedSeconds = c.observed;
        row.historicalSeconds = c.historical;
        const PeriodActivityContent content = periodActivityContent(period, row);
        EXPECT_EQ(content.rangeLabel, period.rangeLabel());
        EXPECT_EQ(content.title, "浏览资料");
        EXPECT_EQ(content.total, c.total);
        EXPECT_EQ(content.observed, c.observedLine);
        EXPECT_EQ(content.historical, c.historicalLine);
        // Work seen only in memories has no item block, so no way to an item or its context.
        EXPECT_FALSE(content.item);
    }
}

TEST(PeriodActivityContentTest, ItemBlockReadsTheLinkedItemAtTheEndOfThePeriod) {
    Presentation period = makePeriod(local("2025-03-07", 15, 0, 0, kZone));
    const std::pair<const char*, const char*> statuses[] = {
        {"completed", "截至本期 · 已完成"},   {"progressing", "截至本期 · 推进中"}, {"paused", "截至本期 · 推进中"},
        {"to_resume", "截至本期 · 推进中"},   {"waiting", "截至本期 · 等待外部"},  {"at_risk", "截至本期 · 有风险"},
        {"shelved", "截至本期 · 已搁置"},     {"grouped", "截至本期 · 已记录"},    {"blocked", "截至本期 · 已记录"},
    };
    for (const auto& [status, text] : statuses) {
        SCOPED_TRACE(status);
        WorkActivityReview::Row row;
        row.id = "item/a";
        row.title = "发布清单";
        row.item = item("a", status, "已核对三项，剩余签字");
        row.item->sourceAt = local("2025-03-07", 9, 30, 0, kZone);
        const PeriodActivityContent content = periodActivityContent(period, row);
        ASSERT_TRUE(content.item);
        EXPECT_EQ(content.item->status, text);
        EXPECT_EQ(content.item->progress, "已核对三项，剩余签字");
        EXPECT_EQ(content.item->sourceTime, "进展来源时间：" + period.timestamp(row.item->sourceAt));
        EXPECT_EQ(content.item->history, Sheet::itemSheet("a", period.through(period.cutoff())));
    }
}

TEST(PeriodActivityContentTest, OnlyTheFirstOfTheItemsContextsIsOffered) {
    Presentation period = makePeriod(local("2025-03-07", 15, 0, 0, kZone));
    const WorkContextTarget page = contextTarget(WorkContextTargetKind::webPage, "发布说明", "https://example.com/notes");
    const WorkContextTarget file = contextTarget(WorkContextTargetKind::file, "清单.xlsx", "file:///home/u/清单.xlsx");
    const struct {
        const char* name;
        std::optional<std::vector<WorkContextTarget>> targets;
        std::optional<WorkContextTarget> offered;
        const char* title;
    } cases[] = {
        {"absent", std::nullopt, std::nullopt, ""},
        {"empty", std::vector<WorkContextTarget>{}, std::nullopt, ""},
        {"one file", std::vector{file}, file, "打开文件 · 清单.xlsx"},
        {"several", std::vector{page, file}, page, "回到网页 · 发布说明"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkActivityReview::Row row;
        row.id = "item/a";
        row.item = item("a");
        row.item->contextTargets = c.targets;
        const PeriodActivityContent content = periodActivityContent(period, row);
        ASSERT_TRUE(content.item);
        EXPECT_EQ(content.item->context, c.offered);
        EXPECT_EQ(content.item->contextTitle, c.title);
        // The item's history is offered either way.
        EXPECT_EQ(content.item->history.kind, Sheet::Kind::item);
    }
}

TEST(PeriodActivityContentTest, CardsKeepTheRowsOrderAndShowOnlyWhatTheActivityHas) {
    Presentation period = makePeriod(local("2025-03-07", 15, 0, 0, kZone));
    WorkActivityReview::Row row;
    row.id = "item/a";
    row.item = item("a");
    row.activities = {reviewActivity("m2/activity-1", {"Firefox", "Terminal"}), reviewActivity("m1/legacy-1", {}, true),
                      reviewActivity("m3/activity-2", {"Files"})};
    const PeriodActivityContent content = periodActivityContent(period, row);
    ASSERT_EQ(content.activities.size(), 3u);
    const struct {
        const char* id;
        std::optional<std::string> applications;
        bool legacy;
    } expected[] = {
        {"m2/activity-1", "Firefox · Terminal", false},
        {"m1/legacy-1", std::nullopt, true},
        {"m3/activity-2", "Files", false},
    };
    for (size_t i = 0; i < 3; ++i) {
        const PeriodActivityCard& card = content.activities[i];
        SCOPED_TRACE(card.id);
        EXPECT_EQ(card.id, expected[i].id);
        EXPECT_EQ(card.applications, expected[i].applications);
        EXPECT_EQ(card.legacy, expected[i].legacy);
        EXPECT_EQ(card.title, "整理 " + std::string(expected[i].id));
        // The summary as stored: its Markdown is not read.
        EXPECT_EQ(card.summary, "**核对**发布清单\n<b>不是标记</b> `code`");
        EXPECT_EQ(card.timeRange, period.timestamp(row.activities[i].start) + " — " +
                                      period.timestamp(row.activities[i].end));
        EXPECT_EQ(card.memoryPath, row.activities[i].memoryPath);
    }
}

// The history opens up to the end of the period's last counted day, never later than now.
TEST(PeriodActivityContentTest, ItemHistoryOpensAtThePeriodsEndAndDrills) {
    const struct {
        const char* name;
        Timestamp now;
        Timestamp through;
    } cases[] = {
        {"running day", local("2025-03-07", 15, 0, 0, kZone), local("2025-03-07", 15, 0, 0, kZone)},
        {"before 04:00 of the next day", local("2025-03-08", 2, 30, 0, kZone), local("2025-03-08", 2, 30, 0, kZone)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Presentation period = makePeriod(c.now);
        WorkActivityReview::Row row;
        row.id = "item/a";
        row.item = item("a");
        const PeriodActivityContent content = periodActivityContent(period, row);
        ASSERT_TRUE(content.item);
        EXPECT_EQ(content.item->history, Sheet::itemSheet("a", c.through));
    }

    // An ended day: its end, one millisecond before 04:00 of the next day.
    Presentation period = makePeriod(local("2025-03-09", 12, 0, 0, kZone));
    period.select("2025-03-07");
    WorkActivityReview::Row row;
    row.id = "item/a";
    row.item = item("a");
    const PeriodActivityContent content = periodActivityContent(period, row);
    ASSERT_TRUE(content.item);
    EXPECT_EQ(content.item->history.through,
              Timestamp::fromMicroseconds(local("2025-03-08", 4, 0, 0, kZone).microseconds() - 1000));

    // Opened from the detail, back returns to it.
    period.show(Sheet::activitySheet("item/a"), false);
    openActivityItemHistory(period, *content.item);
    EXPECT_EQ(period.sheet(), content.item->history);
    ASSERT_EQ(period.sheetHistory().size(), 1u);
    EXPECT_EQ(period.sheetHistory().front(), Sheet::activitySheet("item/a"));
    period.back();
    EXPECT_EQ(period.sheet(), Sheet::activitySheet("item/a"));
    EXPECT_TRUE(period.sheetHistory().empty());
}

}  // namespace

// What the work review card shows: the review only for the period it was
// loaded for, each row's time, summary, item state, kind and sheet, the
// paging steps, the issues, the unattributed time and the two links.

#include <gtest/gtest.h>

#include "PeriodHistoryFixture.h"
#include "QuenbyApp/period/WorkPeriodWorkReviewContent.h"

using namespace quenby;
using namespace quenby::app;
using namespace quenby::app::periodtest;

namespace {

using Presentation = AmbrelPeriodPresentation;
using Mode = Presentation::Mode;
using Sheet = Presentation::Sheet;
using Role = WorkPeriodStyle::Role;
using Row = WorkActivityReview::Row;
using Activity = WorkActivityReview::Activity;

const std::string kZone = "Asia/Shanghai";

// Wednesday 5 March 2025, 15:00, one item progressed that morning.
WorkPeriodData wednesday() {
    HistoryBuilder builder(kZone, local("2025-02-01", 9, 0, 0, kZone));
    builder.at("2025-03-05", 9, 0, Kind::progress, "a");
    return builder.data(local("2025-03-05", 15, 0, 0, kZone));
}

Activity activity(std::string id, std::string summary, bool legacy = false) {
    Activity out;
    out.id = std::move(id);
    out.summary = std::move(summary);
    out.isLegacy = legacy;
    return out;
}

Row row(std::string id, double observed = 0, double historical = 0, std::vector<Activity> activities = {}) {
    Row out;
    out.title = "标题 " + id;
    out.id = std::move(id);
    out.observedSeconds = observed;
    out.historicalSeconds = historical;
    out.activities = std::move(activities);
    return out;
}

WorkActivityReview reviewOf(size_t rows) {
    WorkActivityReview review;
    for (size_t i = 0; i < rows; ++i) review.rows.push_back(row("row-" + std::to_string(i), 600));
    review.end = local("2025-03-05", 14, 30, 0, kZone);
    return review;
}

void store(Presentation& period, WorkActivityReview review) {
    period.setStoredWorkReviewKey(period.usageKey());
    period.setStoredWorkReview(std::move(review));
}

std::vector<std::string> rowIDs(const WorkPeriodWorkReviewContent& content) {
    std::vector<std::string> ids;
    for (const auto& r : content.rows) ids.push_back(r.id);
    return ids;
}

TEST(PeriodWorkReviewContentTest, AReviewCountsOnlyForTheKeyItWasLoadedFor) {
    Presentation period(wednesday());
    period.setMode(Mode::week);
    period.select("2025-02-26");  // the previous week
    WorkActivityReview review = reviewOf(2);
    review.issues = {"部分活动来源暂时无法读取；保留可读记忆，相关用时暂不估算。"};
    review.unassignedObservedSeconds = 600;
    store(period, review);
    ASSERT_FALSE(workReviewContent(period, 4).loading);

    // This week: the previous week's review is not shown, nor any of its parts.
    period.select("2025-03-05");
    WorkPeriodWorkReviewContent content = workReviewContent(period, 4);
    EXPECT_TRUE(content.loading);
    EXPECT_FALSE(content.asOf);
    EXPECT_TRUE(content.rows.empty());
    EXPECT_FALSE(content.paging);
    EXPECT_FALSE(content.emptyText);
    EXPECT_TRUE(content.issues.empty());
    EXPECT_FALSE(content.unassignedNotice);
    EXPECT_EQ(content.links.size(), 2u);  // the links show while loading

    // A key without a review, or a review without a key, is still loading.
    period.setStoredWorkReview(std::nullopt);
    period.setStoredWorkReviewKey(period.usageKey());
    EXPECT_TRUE(workReviewContent(period, 4).loading);
    period.setStoredWorkReviewKey(std::nullopt);
    period.setStoredWorkReview(review);
    EXPECT_TRUE(workReviewContent(period, 4).loading);

    // Stored for this week's key: shown, as of the review's end.
    period.setStoredWorkReviewKey(period.usageKey());
    content = workReviewContent(period, 4);
    EXPECT_FALSE(content.loading);
    EXPECT_EQ(content.asOf, "截至 " + period.timestamp(review.end));
    EXPECT_EQ(rowIDs(content), (std::vector<std::string>{"row-0", "row-1"}));
    EXPECT_EQ(content.issues, review.issues);
    EXPECT_EQ(content.unassignedNotice, "另有 10 分钟 前台记录尚未关联到具体活动。");
}

TEST(PeriodWorkReviewContentTest, TimeTexts) {
    const struct {
        double observed;
        double historical;
        const char* text;
        Role role;
    } cases[] = {
        {0, 0, "用时未确定", Role::secondary},
        {-30, 0, "用时未确定", Role::secondary},
        {30, 0, "约 不足 1 分钟", Role::accent},
        {0, 30, "约 不足 1 分钟", Role::accent},
        {0.5, 0, "约 不足 1 分钟", Role::accent},
        {59, 60, "约 1 分钟", Role::accent},
        {3600, 300, "约 1 小时 5 分钟", Role::accent},
        {0, 90'000, "约 25 小时", Role::accent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.observed) + " + " + std::to_string(c.historical));
        const WorkReviewTime time = workReviewTime(row("r", c.observed, c.historical));
        EXPECT_EQ(time.text, c.text);
        EXPECT_EQ(time.role, c.role);
    }
}

TEST(PeriodWorkReviewContentTest, KindTexts) {
    const auto linked = [](std::vector<Activity> activities) {
        Row out = row("item/x", 0, 0, std::move(activities));
        out.item = item("x");
        return out;
    };
    const struct {
        const char* name;
        Row row;
        const char* text;
    } cases[] = {
        {"no activities", row("a"), "历史记忆"},
        {"legacy only", row("a", 0, 0, {activity("1", "", true), activity("2", "", true)}), "历史记忆"},
        {"one not legacy", row("a", 0, 0, {activity("1", "", true), activity("2", "", false)}), "活动记录"},
        {"none legacy", row("a", 0, 0, {activity("1", "")}), "活动记录"},
        {"linked, legacy", linked({activity("1", "", true), activity("2", "", true), activity("3", "", true)}),
         "3 段关联活动"},
        {"linked, one", linked({activity("1", "")}), "1 段关联活动"},
        {"linked, none", linked({}), "0 段关联活动"},
    };
    for (const auto& c : cases) EXPECT_EQ(workReviewKindText(c.row), c.text) << c.name;
}

TEST(PeriodWorkReviewContentTest, RowsShowTheLatestSummaryAndTheLinkedItemsState) {
    Presentation period(wednesday());
    WorkActivityReview review;
    Row paused = row("item/p", 120, 0, {activity("m1/a", "先写提纲"), activity("m2/a", "写完第二章\n**待校对**")});
    paused.title = "季度报告";
    paused.item = item("p", "paused", "第二章已完成");
    Row unknown = row("item/u", 0, 0, {activity("m3/a", "旧记录", true)});
    unknown.item = item("u", "archived", "");
    review.rows = {paused, unknown, row("activity/m4/a")};
    store(period, review);

    const WorkPeriodWorkReviewContent content = workReviewContent(period, 4);
    ASSERT_EQ(content.rows.size(), 3u);
    const WorkReviewRowContent& first = content.rows[0];
    EXPECT_EQ(first.title, "季度报告");
    EXPECT_EQ(first.time, (WorkReviewTime{"约 2 分钟", Role::accent}));
    EXPECT_EQ(first.summary, "写完第二章\n**待校对**");  // the last activity's, as stored
    EXPECT_EQ(first.itemState, "推进中 · 第二章已完成");
    EXPECT_EQ(first.kindText, "2 段关联活动");
    EXPECT_EQ(first.sheet, Sheet::activitySheet("item/p"));

    EXPECT_EQ(content.rows[1].itemState, "已记录 · ");
    EXPECT_EQ(content.rows[1].summary, "旧记录");
    EXPECT_EQ(content.rows[1].time.text, "用时未确定");

    // Work seen only in memories, without activities: no summary, no item line.
    EXPECT_FALSE(content.rows[2].summary);
    EXPECT_FALSE(content.rows[2].itemState);
    EXPECT_EQ(content.rows[2].kindText, "历史记忆");
    EXPECT_EQ(content.rows[2].sheet, Sheet::activitySheet("activity/m4/a"));
}

TEST(PeriodWorkReviewContentTest, UnassignedTimeShowsFromAMinute) {
    const struct {
        double seconds;
        std::optional<std::string> notice;
    } cases[] = {
        {0, std::nullopt},
        {59, std::nullopt},
        {59.99, std::nullopt},
        {60, "另有 1 分钟 前台记录尚未关联到具体活动。"},
        {119, "另有 1 分钟 前台记录尚未关联到具体活动。"},
        {3'700, "另有 1 小时 1 分钟 前台记录尚未关联到具体活动。"},
    };
    Presentation period(wednesday());
    for (const auto& c : cases) {
        WorkActivityReview review = reviewOf(1);
        review.unassignedObservedSeconds = c.seconds;
        store(period, review);
        EXPECT_EQ(workReviewContent(period, 4).unassignedNotice, c.notice) << c.seconds;
    }
}

TEST(PeriodWorkReviewContentTest, IssuesOnceEachInAscendingOrder) {
    const std::string missing = "部分原始活动已缺失；记忆仍可回顾，只估算可核对的用时。";
    const std::string unreadable = "部分活动来源暂时无法读取；保留可读记忆，相关用时暂不估算。";
    const struct {
        std::vector<std::string> issues;
        std::vector<std::string> shown;
    } cases[] = {
        {{}, {}},
        {{unreadable, missing, unreadable}, {missing, unreadable}},
        {{"b", "a", "b", "a"}, {"a", "b"}},
        {{"b", "B", "a"}, {"B", "a", "b"}},
    };
    Presentation period(wednesday());
    for (const auto& c : cases) {
        // The issues show with and without rows.
        for (size_t rows : {0u, 2u}) {
            WorkActivityReview review = reviewOf(rows);
            review.issues = c.issues;
            store(period, review);
            EXPECT_EQ(workReviewContent(period, 4).issues, c.shown) << rows;
        }
    }
}

TEST(PeriodWorkReviewContentTest, PagingSteps) {
    const struct {
        size_t total;
        size_t visible;
        std::optional<WorkReviewPaging> paging;
    } cases[] = {
        {0, 4, std::nullopt},
        {3, 4, std::nullopt},
        {4, 4, std::nullopt},
        {5, 4, WorkReviewPaging{"再看 1 条 · 共 5 条", 12}},
        {5, 12, WorkReviewPaging{"收起", 4}},
        {23, 4, WorkReviewPaging{"再看 8 条 · 共 23 条", 12}},
        {23, 20, WorkReviewPaging{"再看 3 条 · 共 23 条", 28}},
        {23, 28, WorkReviewPaging{"收起", 4}},
        {12, 12, WorkReviewPaging{"收起", 4}},
        // Unfolded before a reload brought fewer rows: still folds back.
        {3, 12, WorkReviewPaging{"收起", 4}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(workReviewPaging(c.total, c.visible), c.paging) << c.total << " / " << c.visible;
}

TEST(PeriodWorkReviewContentTest, PagingWalksThroughAllRowsAndFoldsBack) {
    Presentation period(wednesday());
    const struct {
        size_t rows;
        std::vector<size_t> shown;  // rows shown after each press, from 4
        std::vector<std::string> labels;
    } cases[] = {
        {4, {4}, {}},
        {5, {4, 5, 4}, {"再看 1 条 · 共 5 条", "收起"}},
        {23, {4, 12, 20, 23, 4}, {"再看 8 条 · 共 23 条", "再看 8 条 · 共 23 条", "再看 3 条 · 共 23 条", "收起"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        store(period, reviewOf(c.rows));
        size_t visible = kWorkReviewFirstRows;
        std::vector<size_t> shown;
        std::vector<std::string> labels;
        for (;;) {
            const WorkPeriodWorkReviewContent content = workReviewContent(period, visible);
            EXPECT_EQ(content.totalRows, c.rows);
            shown.push_back(content.rows.size());
            // Always the first rows, in the review's order.
            for (size_t i = 0; i < content.rows.size(); ++i) EXPECT_EQ(content.rows[i].id, "row-" + std::to_string(i));
            if (!content.paging || labels.size() == c.labels.size()) break;
            labels.push_back(content.paging->label);
            visible = content.paging->visibleCount;
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(labels, c.labels);
    }
}

TEST(PeriodWorkReviewContentTest, AReviewWithoutRowsSaysSoAndHasNoPaging) {
    Presentation period(wednesday());
    store(period, reviewOf(0));
    const WorkPeriodWorkReviewContent content = workReviewContent(period, 12);
    EXPECT_FALSE(content.loading);
    EXPECT_EQ(content.emptyText, "这段时间还没有可读取的工作记忆。记忆整理后会出现在这里，已有事项仍可查看。");
    EXPECT_TRUE(content.rows.empty());
    EXPECT_FALSE(content.paging);
}

TEST(PeriodWorkReviewContentTest, RowsAndLinksDrillExactlyWhenASheetIsUp) {
    Presentation period(wednesday());
    store(period, reviewOf(2));
    for (const bool sheetUp : {false, true}) {
        SCOPED_TRACE(sheetUp);
        if (sheetUp) period.show(Sheet::plain(Sheet::Kind::workReview), false);
        const WorkPeriodWorkReviewContent content = workReviewContent(period, 4);
        ASSERT_EQ(content.links.size(), 2u);
        EXPECT_EQ(content.links[0], (WorkReviewLink{"App 使用记录", Sheet::plain(Sheet::Kind::usage), sheetUp}));
        EXPECT_EQ(content.links[1], (WorkReviewLink{"统计说明", Sheet::plain(Sheet::Kind::definitions), sheetUp}));
        for (const auto& r : content.rows) EXPECT_EQ(r.drill, sheetUp) << r.id;
    }
    // Opening a row from the sheet pushes the work review under the detail.
    const WorkReviewRowContent first = workReviewContent(period, 4).rows.front();
    period.show(first.sheet, first.drill);
    EXPECT_EQ(period.sheet(), Sheet::activitySheet("row-0"));
    ASSERT_EQ(period.sheetHistory().size(), 1u);
    EXPECT_EQ(period.sheetHistory().back(), Sheet::plain(Sheet::Kind::workReview));
}

}  // namespace

namespace {

TEST(PeriodWorkReviewContentTest, UnfoldedRowsReturnToTheFirstPageOnAnotherPeriod) {
    WorkReviewVisibleCount count;
    count.set(20);
    count.follow("按日/2025-03-05/2025-03-05");  // the first showing keeps it
    EXPECT_EQ(count.value(), 20u);
    count.follow("按日/2025-03-05/2025-03-05");  // any other change of the state keeps it
    EXPECT_EQ(count.value(), 20u);
    count.set(12);
    count.follow("按周/2025-03-03/2025-03-05");  // another mode
    EXPECT_EQ(count.value(), 4u);
    count.set(12);
    count.follow("按周/2025-02-24/2025-03-02");  // another week
    EXPECT_EQ(count.value(), 4u);
}

}  // namespace

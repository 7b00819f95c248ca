// The item history sheet as a value: the title and the two state cards by
// what was known at the moment, the timing block and its note, which saved
// changes fall up to the moment and which after it, and the citations.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "PeriodHistoryFixture.h"
#include "QuenbyApp/period/AmbrelPeriodUsageData.h"
#include "QuenbyApp/period/PeriodSheetTexts.h"
#include "QuenbyApp/period/WorkItemHistory.h"

using namespace quenby;
using namespace quenby::app;
using namespace quenby::app::periodtest;

namespace {

using Role = WorkPeriodStyle::Role;

constexpr const char* kZone = "Asia/Shanghai";
constexpr const char* kFixed = "按已保存状态计算，含非工作时段，不是实际投入工时。";
constexpr const char* kBaseline = "首次记录是已有状态，更早的过程未留存。";
constexpr const char* kIncomplete = "历史不完整，等待只计可确认的区间。";

Timestamp on(const std::string& key, int hour, int minute = 0) { return local(key, hour, minute, 0, kZone); }

ActiveWorkHistory::Item state(const std::string& id, const std::string& status, const std::string& title,
                              const std::string& progress, std::vector<std::string> citations = {},
                              std::optional<Timestamp> sourceAt = std::nullopt) {
    ActiveWorkHistory::Item out = item(id, status, progress, title);
    out.citations = std::move(citations);
    if (sourceAt) out.sourceAt = *sourceAt;
    return out;
}

// Item "a": known since a baseline weeks before the shown day, then progress
// with citations, waiting and completion on 7 March; a gap on 1 March. Item
// "b" changes in between and never shows on a's sheet. Item "r" is removed.
HistoryBuilder month() {
    HistoryBuilder b(kZone, on("2025-02-20", 9));
    b.event(Kind::baseline, state("a", "progressing", "旧标题", "接手"), on("2025-02-20", 9))
        .event(Kind::created, state("b", "progressing", "B", "b 开始"), on("2025-03-07", 9, 30))
        .event(Kind::progress,
               state("a", "progressing", "整理季度报告", "写完第一节", {"会议纪要 第 3 条", "<b>草稿</b> https://x.example/a"},
                     on("2025-03-07", 9, 55)),
               on("2025-03-07", 10))
        .event(Kind::waiting, state("a", "waiting", "整理季度报告", "等财务数据"), on("2025-03-07", 11))
        .event(Kind::created, state("r", "progressing", "临时事项", "r 开始"), on("2025-03-07", 11))
        .event(Kind::removed, state("r", "progressing", "临时事项", "r 开始"), on("2025-03-07", 12))
        .event(Kind::completed, state("a", "completed", "整理季度报告", "已提交"), on("2025-03-07", 14))
        .gap(on("2025-03-01", 8), on("2025-03-02", 8));
    return b;
}

std::vector<std::string> headings(const std::vector<WorkItemHistoryRow>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row.heading);
    return out;
}

TEST(PeriodItemHistoryContentTest, ListsSplitAtTheMomentAndNow) {
    AmbrelPeriodPresentation period(month().data(on("2025-03-07", 18)));
    const auto h = [&](const std::string& key, int hour, Kind kind) {
        return period.timestamp(on(key, hour)) + " · " + historyEventKindLabel(kind);
    };
    const std::string baseline = h("2025-02-20", 9, Kind::baseline);
    const std::string progress = h("2025-03-07", 10, Kind::progress);
    const std::string waiting = h("2025-03-07", 11, Kind::waiting);
    const std::string completed = h("2025-03-07", 14, Kind::completed);
    struct Case {
        const char* name;
        Timestamp through;
        std::vector<std::string> rows;
        std::optional<std::vector<std::string>> later;
    };
    const Case cases[] = {
        {"before anything", on("2025-02-19", 12), {}, std::vector{baseline, progress, waiting, completed}},
        // The baseline weeks before the shown day is still listed.
        {"event exactly at the moment", on("2025-03-07", 11), {baseline, progress, waiting},
         std::vector{completed}},
        {"a second before an event", on("2025-03-07", 11).addingSeconds(-1), {baseline, progress},
         std::vector{waiting, completed}},
        {"after the last change", on("2025-03-07", 16), {baseline, progress, waiting, completed}, std::nullopt},
        // A moment after now (a running day): nothing can lie after it and before now.
        {"later than now", on("2025-03-07", 23), {baseline, progress, waiting, completed}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WorkItemHistory sheet = workItemHistory::make(period, "a", c.through);
        EXPECT_EQ(sheet.asOf, "截至 " + period.timestamp(c.through));
        EXPECT_EQ(headings(sheet.rows), c.rows);
        ASSERT_EQ(sheet.laterRows.has_value(), c.later.has_value());
        if (c.later) {
            EXPECT_EQ(headings(*sheet.laterRows), *c.later);
        }
    }
}

TEST(PeriodItemHistoryContentTest, TitleAndStateCards) {
    AmbrelPeriodPresentation period(month().data(on("2025-03-07", 18)));
    const std::string nowLabel = "现在 · " + period.timestamp(on("2025-03-07", 18));
    struct Case {
        const char* name;
        const char* item;
        Timestamp through;
        const char* title;
        WorkItemHistoryCard then;
        WorkItemHistoryCard now;
    };
    const Case cases[] = {
        // Nothing known then: the current state never names the item.
        {"nothing before the moment", "a", on("2025-02-19", 12), "事项历史",
         {"当时", "无可用历史状态", Role::secondary}, {nowLabel, "已完成", Role::positive}},
        {"baseline only", "a", on("2025-03-01", 12), "旧标题", {"当时", "推进中", Role::accent},
         {nowLabel, "已完成", Role::positive}},
        {"waiting then", "a", on("2025-03-07", 11, 30), "整理季度报告", {"当时", "等待外部", Role::waiting},
         {nowLabel, "已完成", Role::positive}},
        // Removed: no item then, so the title comes from its last event and the colour is absent's.
        {"removed then", "r", on("2025-03-07", 12, 30), "临时事项", {"当时", "已移出清单", Role::secondary},
         {nowLabel, "已移出清单", Role::secondary}},
        {"unknown item", "zz", on("2025-03-07", 12), "事项历史", {"当时", "无可用历史状态", Role::secondary},
         {nowLabel, "无可用历史状态", Role::secondary}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WorkItemHistory sheet = workItemHistory::make(period, c.item, c.through);
        EXPECT_EQ(sheet.title, c.title);
        EXPECT_EQ(sheet.cards[0], c.then);
        EXPECT_EQ(sheet.cards[1], c.now);
    }
    EXPECT_EQ(WorkPeriodStyle::statusColor("absent"), Role::secondary);
}

TEST(PeriodItemHistoryContentTest, TimingBlock) {
    // Item "w": created at 09:00, waiting from 10:00, nothing else; "c" completed twice.
    HistoryBuilder b(kZone, on("2025-03-07", 8));
    b.event(Kind::created, state("w", "progressing", "W", "开始"), on("2025-03-07", 9))
        .event(Kind::waiting, state("w", "waiting", "W", "等回复"), on("2025-03-07", 10))
        .event(Kind::created, state("c", "progressing", "C", "开始"), on("2025-03-05", 9))
        .event(Kind::completed, state("c", "completed", "C", "完成"), on("2025-03-06", 9))
        .event(Kind::completed, state("c", "completed", "C", "再存"), on("2025-03-06", 11));
    AmbrelPeriodPresentation period(b.data(on("2025-03-07", 18)));
    const auto t = [&](const std::string& key, int hour) { return period.timestamp(on(key, hour)); };
    struct Case {
        const char* name;
        const char* item;
        Timestamp through;
        std::optional<WorkItemHistoryTiming> timing;
    };
    const Case cases[] = {
        {"span to the moment", "w", on("2025-03-07", 12),
         WorkItemHistoryTiming{"3 小时", "2 小时", "首次记录 " + t("2025-03-07", 9) + " · 截至 " + t("2025-03-07", 12),
                               kFixed}},
        // A moment after now is cut at now.
        {"cut at now", "w", on("2025-03-07", 23),
         WorkItemHistoryTiming{"9 小时", "8 小时", "首次记录 " + t("2025-03-07", 9) + " · 截至 " + t("2025-03-07", 18),
                               kFixed}},
        // Completed: the span ends at the first completion of the trailing run.
        {"ends at completion", "c", on("2025-03-07", 12),
         WorkItemHistoryTiming{"1 天", "0 分钟", "首次记录 " + t("2025-03-05", 9) + " · 截至 " + t("2025-03-06", 9),
                               kFixed}},
        {"nothing before the moment", "w", on("2025-03-07", 8), std::nullopt},
        {"unknown item", "zz", on("2025-03-07", 12), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(workItemHistory::make(period, c.item, c.through).timing, c.timing);
    }
}

TEST(PeriodItemHistoryContentTest, TimingNoteSentences) {
    struct Case {
        const char* name;
        Kind first;
        bool gap;
        std::optional<std::string> issue;
        std::string note;
        const char* waiting;
    };
    const Case cases[] = {
        {"complete", Kind::created, false, std::nullopt, kFixed, "1 小时"},
        {"baseline first", Kind::baseline, false, std::nullopt, std::string(kFixed) + kBaseline + kIncomplete,
         "至少 1 小时"},
        {"gap only", Kind::created, true, std::nullopt, std::string(kFixed) + kIncomplete, "至少 1 小时"},
        // The history's last recording precedes the waiting, so none of it is confirmed.
        {"read issue only", Kind::created, false, std::string("读取失败"), std::string(kFixed) + kIncomplete,
         "记录不足"},
        // All three sentences, in order, without blanks between them.
        {"baseline first and a gap", Kind::baseline, true, std::nullopt,
         "按已保存状态计算，含非工作时段，不是实际投入工时。首次记录是已有状态，更早的过程未留存。"
         "历史不完整，等待只计可确认的区间。",
         "至少 1 小时"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HistoryBuilder b(kZone, on("2025-03-01", 7));
        b.event(c.first, state("a", "progressing", "A", "开始"), on("2025-03-05", 9))
            .event(Kind::waiting, state("a", "waiting", "A", "等"), on("2025-03-07", 10))
            .event(Kind::resumed, state("a", "progressing", "A", "继续"), on("2025-03-07", 11));
        if (c.gap) b.gap(on("2025-03-06", 8), on("2025-03-06", 9));
        AmbrelPeriodPresentation period(b.data(on("2025-03-07", 18), {}, c.issue));
        const auto sheet = workItemHistory::make(period, "a", on("2025-03-07", 12));
        ASSERT_TRUE(sheet.timing);
        EXPECT_EQ(sheet.timing->note, c.note);
        EXPECT_EQ(sheet.timing->waiting, c.waiting);
    }
}

TEST(PeriodItemHistoryContentTest, RowTextsAndCitations) {
    AmbrelPeriodPresentation period(month().data(on("2025-03-07", 18)));
    const auto sheet = workItemHistory::make(period, "a", on("2025-03-07", 12));
    ASSERT_EQ(sheet.rows.size(), 3u);
    ASSERT_TRUE(sheet.laterRows);
    ASSERT_EQ(sheet.laterRows->size(), 1u);
    const ActiveWorkHistory& history = *period.data().history;
    struct Case {
        const WorkItemHistoryRow& row;
        size_t event;
        const char* text;
        std::optional<std::string> citationsLabel;
        std::vector<std::string> citations;
    };
    const Case cases[] = {
        {sheet.rows[0], 0, "接手", std::nullopt, {}},
        // Citations stay text in their stored order, markup and addresses included.
        {sheet.rows[1], 2, "写完第一节", "原始证据入口 · " + period.timestamp(on("2025-03-07", 9, 55)),
         {"会议纪要 第 3 条", "<b>草稿</b> https://x.example/a"}},
        {sheet.rows[2], 3, "等财务数据", std::nullopt, {}},
        {sheet.laterRows->front(), 6, "事项已记录为完成。已提交", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.row.id, history.events[c.event].id);
        EXPECT_EQ(c.row.text, c.text);
        EXPECT_EQ(c.row.text, eventText(history.events[c.event]));
        EXPECT_EQ(c.row.citationsLabel, c.citationsLabel);
        EXPECT_EQ(c.row.citations, c.citations);
    }
}

TEST(PeriodItemHistoryContentTest, FollowsTheAdvancingClock) {
    AmbrelPeriodPresentation period(month().data(on("2025-03-07", 12, 30)));
    const Timestamp through = on("2025-03-07", 10);
    auto sheet = workItemHistory::make(period, "a", through);
    EXPECT_EQ(sheet.cards[1].label, "现在 · " + period.timestamp(on("2025-03-07", 12, 30)));
    EXPECT_EQ(sheet.cards[1].title, "等待外部");
    ASSERT_TRUE(sheet.laterRows);
    EXPECT_EQ(sheet.laterRows->size(), 1u);

    period.advanceClock(on("2025-03-07", 15), period.data().timeZoneID);
    sheet = workItemHistory::make(period, "a", through);
    EXPECT_EQ(sheet.cards[1].label, "现在 · " + period.timestamp(on("2025-03-07", 15)));
    EXPECT_EQ(sheet.cards[1].title, "已完成");
    ASSERT_TRUE(sheet.laterRows);
    EXPECT_EQ(sheet.laterRows->size(), 2u);
    // The moment looked at does not move with the clock.
    EXPECT_EQ(sheet.cards[0].title, "推进中");
    EXPECT_EQ(sheet.rows.size(), 2u);
}

}  // namespace

// The period timeline: work memories clipped and folded, saved changes grouped
// by minute, one order for both, and the shown period's timeline.

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "PeriodHistoryFixture.h"
#include "QuenbyApp/period/WorkPeriodTimeline.h"

using namespace quenby;
using namespace quenby::app;
using namespace quenby::app::periodtest;

namespace {

using Kind = ActiveWorkHistory::Event::Kind;
using Moment = WorkPeriodTimeline::Moment;

constexpr int sec(int hour, int minute, int second = 0) { return (hour * 60 + minute) * 60 + second; }

struct Act {
    const char* id;
    int start;  // seconds after midnight of 7 March
    int end;
    std::vector<std::string> applications = {};
};

struct ReviewRowInput {
    const char* id;
    const char* itemTitle;  // null: a row without a work item
    std::vector<Act> activities;
};

WorkActivityReview review(const std::vector<ReviewRowInput>& rows, const std::string& zone) {
    WorkActivityReview result;
    for (const ReviewRowInput& input : rows) {
        WorkActivityReview::Row row;
        row.id = input.id;
        if (input.itemTitle != nullptr) {
            row.item = ActiveWorkHistory::Item{};
            row.item->id = input.id;
            row.item->title = input.itemTitle;
        }
        for (const Act& a : input.activities) {
            WorkActivityReview::Activity activity;
            activity.id = a.id;
            activity.title = std::string("记忆 ") + a.id;
            activity.summary = std::string("摘要 ") + a.id;
            activity.start = at(0, zone, a.start);
            activity.end = at(0, zone, a.end);
            activity.applications = a.applications;
            row.activities.push_back(activity);
        }
        result.rows.push_back(row);
    }
    return result;
}

// "id hh:mm:ss-hh:mm:ss label | title | summary | apps", hours past 24 for the next days.
std::string describe(const Moment& moment, const std::string& zone) {
    const auto clock = [&](Timestamp t) {
        const long s = static_cast<long>(t.secondsSince(at(0, zone)));
        char text[32];
        std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
        return std::string(text);
    };
    std::string apps;
    for (const auto& a : moment.applications) apps += (apps.empty() ? "" : ",") + a;
    return moment.id + " " + clock(moment.start) + "-" + clock(moment.end) + " " + moment.label() + " | " +
           moment.title + " | " + moment.summary + " | " + apps;
}

std::vector<std::string> describeAll(const WorkPeriodTimeline& timeline, const std::string& zone) {
    std::vector<std::string> lines;
    for (const Moment& m : timeline.moments) lines.push_back(describe(m, zone));
    return lines;
}

TEST(PeriodTimelineTest, WorkMemoriesClippedFoldedAndCountedOnce) {
    struct Case {
        const char* name;
        std::vector<ReviewRowInput> rows;
        int from;
        int to;
        std::vector<std::string> expected;
        int activityCount;
    };
    const int dayFrom = sec(4, 0);
    const int dayTo = sec(28, 0);
    const Case cases[] = {
        {"clipped at both ends; touching ends left out",
         {{"item/a", "写报告",
           {{"x1", sec(3, 30), sec(5, 0)}, {"x0", sec(3, 0), sec(4, 0)}, {"x3", sec(28, 0), sec(28, 30)},
            {"x2", sec(27, 50), sec(28, 30)}}}},
         dayFrom, dayTo,
         {"memory/x1 04:00:00-05:00:00 工作记忆 | 写报告 | 摘要 x1 | ",
          "memory/x2 27:50:00-28:00:00 工作记忆 | 写报告 | 摘要 x2 | "},
         2},
        {"folded at 1,200 s, applications merged",
         {{"item/a", "写报告",
           {{"f1", sec(9, 0), sec(9, 30), {"Editor", "Browser"}},
            {"f2", sec(9, 50), sec(10, 0), {"Terminal", "Browser"}}}}},
         dayFrom, dayTo, {"memory/f1 09:00:00-10:00:00 2 段工作记忆 | 写报告 | 摘要 f2 | Browser,Editor,Terminal"}, 2},
        {"not folded at 1,201 s",
         {{"item/a", "写报告", {{"f1", sec(9, 0), sec(9, 30)}, {"f2", sec(9, 50, 1), sec(10, 0)}}}}, dayFrom, dayTo,
         {"memory/f1 09:00:00-09:30:00 工作记忆 | 写报告 | 摘要 f1 | ",
          "memory/f2 09:50:01-10:00:00 工作记忆 | 写报告 | 摘要 f2 | "},
         2},
        {"an overlap folds and keeps the later end",
         {{"item/a", "写报告",
           {{"o1", sec(9, 0), sec(10, 0)}, {"o2", sec(9, 10), sec(9, 20)}, {"o3", sec(9, 30), sec(9, 40)}}}},
         dayFrom, dayTo, {"memory/o1 09:00:00-10:00:00 3 段工作记忆 | 写报告 | 摘要 o3 | "}, 3},
        {"a week: one date, two logical days",
         {{"item/a", "写报告", {{"w1", sec(27, 55), sec(27, 58)}, {"w2", sec(28, 5), sec(28, 20)}}}}, dayFrom,
         sec(4 + 3 * 24, 0),
         {"memory/w1 27:55:00-27:58:00 工作记忆 | 写报告 | 摘要 w1 | ",
          "memory/w2 28:05:00-28:20:00 工作记忆 | 写报告 | 摘要 w2 | "},
         2},
        {"a row without an item never folds",
         {{"activity/n", nullptr, {{"n1", sec(9, 0), sec(9, 30)}, {"n2", sec(9, 30), sec(9, 40)}}}}, dayFrom, dayTo,
         {"memory/n1 09:00:00-09:30:00 工作记忆 | 记忆 n1 | 摘要 n1 | ",
          "memory/n2 09:30:00-09:40:00 工作记忆 | 记忆 n2 | 摘要 n2 | "},
         2},
        {"another row in between stops folding; equal starts by id",
         {{"item/a", "写报告", {{"r1", sec(9, 0), sec(9, 10)}, {"r3", sec(9, 20), sec(9, 30)}}},
          {"item/b", "回邮件", {{"r2b", sec(9, 15), sec(9, 16)}, {"r2a", sec(9, 15), sec(9, 16)}}}},
         dayFrom, dayTo,
         {"memory/r1 09:00:00-09:10:00 工作记忆 | 写报告 | 摘要 r1 | ",
          "memory/r2a 09:15:00-09:16:00 2 段工作记忆 | 回邮件 | 摘要 r2b | ",
          "memory/r3 09:20:00-09:30:00 工作记忆 | 写报告 | 摘要 r3 | "},
         4},
        {"one activity under two rows: once, from the earlier row",
         {{"item/b", "回邮件", {{"s1", sec(9, 0), sec(9, 30)}}}, {"item/a", "写报告", {{"s1", sec(9, 0), sec(9, 30)}}}},
         dayFrom, dayTo, {"memory/s1 09:00:00-09:30:00 工作记忆 | 回邮件 | 摘要 s1 | "}, 1},
    };
    for (const std::string zone : kZones) {
        for (const Case& c : cases) {
            SCOPED_TRACE(zone + ": " + c.name);
            const WorkActivityReview r = review(c.rows, zone);
            const auto timeline = WorkPeriodTimeline::make({}, &r, at(0, zone, c.from), at(0, zone, c.to), zone);
            EXPECT_EQ(describeAll(timeline, zone), c.expected);
            EXPECT_EQ(timeline.activityCount, c.activityCount);
            EXPECT_EQ(timeline.changedItemCount, 0);
        }
    }
    const auto none = WorkPeriodTimeline::make({}, nullptr, at(0, "Asia/Shanghai"), at(1440, "Asia/Shanghai"),
                                               "Asia/Shanghai");
    EXPECT_TRUE(none.moments.empty());
    EXPECT_EQ(none.activityCount, 0);
}

struct Change {
    int second;  // after midnight of 7 March
    Kind kind;
    const char* item;
    const char* status;
};

TEST(PeriodTimelineTest, SavedChangesOneMomentPerMinute) {
    struct Case {
        const char* name;
        std::vector<Change> changes;  // sequence = position
        std::vector<std::string> expected;
        int changedItems;
    };
    const char* const P = "progressing";
    const Case cases[] = {
        {"one item, three events: completed",
         {{sec(10, 0, 1), Kind::created, "A", P}, {sec(10, 0, 20), Kind::progress, "A", P},
          {sec(10, 0, 40), Kind::completed, "A", "completed"}},
         {"changes/* 10:00:01-10:00:40 记录完成 | 标题 A | 进展 A2 | "}, 1},
        {"four items recorded progress",
         {{sec(10, 0), Kind::progress, "D", P}, {sec(10, 0), Kind::progress, "B", P},
          {sec(10, 0), Kind::progress, "A", P}, {sec(10, 0), Kind::progress, "C", P}},
         {"changes/* 10:00:00-10:00:00 记录新进展 | 4 件事项记录新进展 | 标题 D、标题 B、标题 A等；展开查看全部变化。 | "},
         4},
        {"three items",
         {{sec(10, 0), Kind::created, "C", P},
          {sec(10, 0), Kind::created, "B", P},
          {sec(10, 0), Kind::created, "A", P}},
         {"changes/* 10:00:00-10:00:00 首次纳入关注 | 3 件事项首次纳入关注 | 标题 C、标题 B、标题 A。 | "}, 3},
        {"two items removed",
         {{sec(10, 0), Kind::removed, "B", P}, {sec(10, 0, 5), Kind::removed, "A", "completed"}},
         {"changes/* 10:00:00-10:00:05 移出清单 | 2 件事项移出当前事项 | 标题 B、标题 A。 | "}, 2},
        {"a mixed minute",
         {{sec(10, 0), Kind::completed, "A", "completed"}, {sec(10, 0, 30), Kind::waiting, "B", "waiting"}},
         {"changes/* 10:00:00-10:00:30 事项变化 | 2 件事项有了变化 | 标题 A、标题 B。 | "}, 2},
        {"a reopening speaks for its item over later progress",
         {{sec(10, 0), Kind::reopened, "A", P}, {sec(10, 0), Kind::progress, "A", P},
          {sec(10, 0), Kind::progress, "B", P}},
         {"changes/* 10:00:00-10:00:00 事项变化 | 2 件事项有了变化 | 标题 A、标题 B。 | "}, 2},
        {"a status without its kind: the latest event",
         {{sec(10, 0), Kind::created, "A", P}, {sec(10, 0), Kind::progress, "A", "completed"}},
         {"changes/* 10:00:00-10:00:00 记录新进展 | 标题 A | 进展 A1 | "}, 1},
        {"baseline and updated never count",
         {{sec(10, 0), Kind::baseline, "A", P}, {sec(10, 0), Kind::updated, "B", P},
          {sec(10, 0, 10), Kind::progress, "C", P}, {sec(11, 0), Kind::updated, "C", P}},
         {"changes/* 10:00:10-10:00:10 记录新进展 | 标题 C | 进展 C2 | "}, 1},
        {"minutes split at :00, window ends kept",
         {{sec(4, 0), Kind::created, "A", P}, {sec(3, 59, 59), Kind::created, "B", P},
          {sec(10, 0, 59), Kind::progress, "A", P}, {sec(10, 1), Kind::waiting, "A", "waiting"},
          {sec(28, 0), Kind::resumed, "A", P}, {sec(28, 0, 1), Kind::progress, "A", P}},
         {"changes/* 04:00:00-04:00:00 首次纳入关注 | 标题 A | 进展 A0 | ",
          "changes/* 10:00:59-10:00:59 记录新进展 | 标题 A | 进展 A2 | ",
          "changes/* 10:01:00-10:01:00 进入等待 | 标题 A | 进展 A3 | ",
          "changes/* 28:00:00-28:00:00 解除等待 | 标题 A | 进展 A4 | "},
         1},
    };
    for (const std::string zone : kZones) {
        for (const Case& c : cases) {
            SCOPED_TRACE(zone + ": " + c.name);
            std::vector<ActiveWorkHistory::Event> stored;
            for (const Change& change : c.changes) {
                const int64_t sequence = static_cast<int64_t>(stored.size());
                stored.push_back(historyEvent(sequence, at(0, zone, change.second), change.kind, change.item,
                                              change.status, std::string("标题 ") + change.item,
                                              std::string("进展 ") + change.item + std::to_string(sequence)));
            }
            std::vector<const ActiveWorkHistory::Event*> events;
            for (const auto& e : stored) events.push_back(&e);
            const auto timeline =
                WorkPeriodTimeline::make(events, nullptr, at(0, zone, sec(4, 0)), at(0, zone, sec(28, 0)), zone);
            std::vector<std::string> lines = describeAll(timeline, zone);
            for (size_t i = 0; i < lines.size(); ++i) {
                // The minute number: the moment's start in whole minutes since 1970.
                const std::string minute = std::to_string(timeline.moments[i].start.wholeUnixSeconds() / 60);
                ASSERT_EQ(lines[i].rfind("changes/" + minute + " ", 0), 0u) << lines[i];
                lines[i].replace(8, minute.size(), "*");
                EXPECT_EQ(timeline.moments[i].activityCount, 0);
                EXPECT_FALSE(timeline.moments[i].rowID);
            }
            EXPECT_EQ(lines, c.expected);
            EXPECT_EQ(timeline.changedItemCount, c.changedItems);
            EXPECT_EQ(timeline.activityCount, 0);
        }
    }
}

TEST(PeriodTimelineTest, OneOrderAndTheSheetsMomentsOpen) {
    const std::string zone = "Asia/Shanghai";
    // Saved out of order: the sheet lists a minute's events by moment, then by sequence.
    std::vector<ActiveWorkHistory::Event> stored = {
        historyEvent(3, at(0, zone, sec(10, 0, 30)), Kind::progress, "A", "progressing", "标题 A", "b"),
        historyEvent(2, at(0, zone, sec(10, 0, 0)), Kind::progress, "B", "progressing", "标题 B", "c"),
        historyEvent(1, at(0, zone, sec(10, 0, 0)), Kind::created, "A", "progressing", "标题 A", "a"),
    };
    std::vector<const ActiveWorkHistory::Event*> events;
    for (const auto& e : stored) events.push_back(&e);
    const WorkActivityReview r =
        review({{"item/a", "写报告", {{"m1", sec(10, 0), sec(10, 20)}, {"m0", sec(9, 0), sec(9, 10)}}}}, zone);
    const auto timeline =
        WorkPeriodTimeline::make(events, &r, at(0, zone, sec(4, 0)), at(0, zone, sec(28, 0)), zone);

    ASSERT_EQ(timeline.moments.size(), 3u);
    EXPECT_EQ(timeline.moments[0].id, "memory/m0");
    // At the same second a change comes before a memory.
    EXPECT_EQ(timeline.moments[1].id.rfind("changes/", 0), 0u);
    EXPECT_EQ(timeline.moments[1].title, "2 件事项记录新进展");
    EXPECT_EQ(timeline.moments[2].id, "memory/m1");

    using Sheet = AmbrelPeriodPresentation::Sheet;
    const Sheet activity = timeline.moments[2].destination();
    EXPECT_EQ(activity.kind, Sheet::Kind::activity);
    EXPECT_EQ(activity.identifier, "item/a");
    const Sheet changes = timeline.moments[1].destination();
    EXPECT_EQ(changes.kind, Sheet::Kind::timelineEvents);
    EXPECT_EQ(changes.eventIDs, (std::vector<Uuid>{stored[2].id, stored[1].id, stored[0].id}));
    ASSERT_EQ(timeline.moments[1].events.size(), 3u);
    EXPECT_EQ(timeline.moments[1].events[0].sequence, 1);
}

TEST(PeriodTimelineTest, Labels) {
    using K = WorkPeriodTimeline::Kind;
    struct Case {
        K kind;
        int activityCount;
        const char* label;
    };
    const Case cases[] = {
        {K::activity, 0, "工作记忆"},     {K::activity, 1, "工作记忆"},     {K::activity, 3, "3 段工作记忆"},
        {K::changes, 0, "事项变化"},      {K::created, 0, "首次纳入关注"}, {K::progress, 0, "记录新进展"},
        {K::completed, 0, "记录完成"},    {K::waiting, 0, "进入等待"},      {K::resumed, 0, "解除等待"},
        {K::reopened, 0, "重新打开"},     {K::removed, 0, "移出清单"},
    };
    for (const Case& c : cases) {
        Moment moment;
        moment.kind = c.kind;
        moment.activityCount = c.activityCount;
        EXPECT_EQ(moment.label(), c.label);
    }
}

// A saved history of 7 March (times in seconds after its midnight), read on 9 March at noon.
WorkPeriodData periodData(const std::vector<ActiveWorkHistory::Event>& events, const std::string& zone) {
    ActiveWorkHistory history;
    history.startedAt = at(-3 * 1440, zone);
    history.lastRecordedAt = at(2 * 1440, zone);
    history.events = events;
    return WorkPeriodData(at(2 * 1440 + hm(12, 0), zone), history, {}, std::nullopt, std::nullopt, zone);
}

ActiveWorkHistory::Event itemEvent(int64_t sequence, int second, Kind kind, const char* id, const char* status,
                                   int sourceSecond, const std::string& zone) {
    auto event = historyEvent(sequence, at(0, zone, second), kind, id, status, std::string("标题 ") + id,
                              std::string("进展 ") + id);
    event.item.sourceAt = at(0, zone, sourceSecond);
    return event;
}

TEST(PeriodTimelineTest, TheShownPeriodsTimeline) {
    for (const std::string zone : kZones) {
        SCOPED_TRACE(zone);
        const std::vector<ActiveWorkHistory::Event> events = {
            itemEvent(0, sec(9, 0), Kind::baseline, "base", "progressing", sec(9, 0), zone),
            itemEvent(1, sec(10, 0), Kind::progress, "prog", "progressing", sec(10, 0), zone),
            itemEvent(2, sec(10, 0, 30), Kind::progress, "risk", "at_risk", sec(10, 5), zone),
            itemEvent(3, sec(11, 0), Kind::waiting, "wait", "waiting", sec(11, 30), zone),
            itemEvent(4, sec(3, 59), Kind::progress, "early", "progressing", sec(3, 59), zone),
            itemEvent(5, sec(12, 0), Kind::completed, "done", "completed", sec(12, 30), zone),
            itemEvent(6, sec(28, 0), Kind::progress, "nextDay", "progressing", sec(28, 0), zone),
        };
        AmbrelPeriodPresentation period(periodData(events, zone));
        period.select("2025-03-07");
        const WorkActivityReview memories =
            review({{"item/prog", "标题 prog", {{"m1", sec(3, 30), sec(5, 0)}}}}, zone);

        // No review yet for this period: only the saved changes of its window.
        const std::vector<std::string> changes = {
            "changes/* 10:00:00-10:00:30 记录新进展 | 2 件事项记录新进展 | 标题 prog、标题 risk。 | ",
            "changes/* 11:00:00-11:00:00 进入等待 | 标题 wait | 进展 wait | ",
            "changes/* 12:00:00-12:00:00 记录完成 | 标题 done | 进展 done | ",
        };
        const auto withoutMinutes = [&](const WorkPeriodTimeline& timeline) {
            std::vector<std::string> lines = describeAll(timeline, zone);
            for (std::string& line : lines) {
                if (line.rfind("changes/", 0) == 0) line.replace(8, line.find(' ') - 8, "*");
            }
            return lines;
        };
        EXPECT_EQ(withoutMinutes(timeline(period)), changes);
        EXPECT_EQ(timeline(period).changedItemCount, 4);

        // A review stored under another period's key is not this period's.
        period.setStoredWorkReviewKey("按日/2025-03-06/2025-03-06");
        period.setStoredWorkReview(memories);
        EXPECT_EQ(withoutMinutes(timeline(period)), changes);
        EXPECT_EQ(timeline(period).activityCount, 0);

        period.setStoredWorkReviewKey(period.usageKey());
        std::vector<std::string> withMemories = changes;
        withMemories.insert(withMemories.begin(), "memory/m1 04:00:00-05:00:00 工作记忆 | 标题 prog | 摘要 m1 | ");
        EXPECT_EQ(withoutMinutes(timeline(period)), withMemories);
        EXPECT_EQ(timeline(period).activityCount, 1);

        EXPECT_EQ(timelineContinuing(period).value_or(ActiveWorkHistory::Item{}).id, "risk");
        EXPECT_EQ(timelineWaiting(period).value_or(ActiveWorkHistory::Item{}).id, "wait");

        // A week runs from 04:00 on its Monday to the input's clock.
        period.setMode(AmbrelPeriodPresentation::Mode::week);
        period.setStoredWorkReviewKey(period.usageKey());
        period.setStoredWorkReview(review({{"item/prog", "标题 prog",
                                            {{"w1", -4 * 24 * 3600 + sec(3, 30), -4 * 24 * 3600 + sec(5, 0)},
                                             {"w2", 2 * 24 * 3600 + sec(11, 0), 2 * 24 * 3600 + sec(13, 0)}}}},
                                          zone));
        const WorkPeriodTimeline week = timeline(period);
        ASSERT_EQ(week.moments.size(), 7u);  // two memories, five minutes
        EXPECT_EQ(week.moments.front().start, WorkHomeCalendar::date("2025-03-03", 4, zone));
        EXPECT_EQ(week.moments.back().id, "memory/w2");
        EXPECT_EQ(week.moments.back().end, period.data().now);
        EXPECT_EQ(week.changedItemCount, 6);  // "early" and "nextDay" are in the week
    }
}

TEST(PeriodTimelineTest, TheItemToContinueAndTheWaitingItem) {
    struct State {
        const char* id;
        const char* status;
        Kind kind;
        int sourceSecond;
    };
    struct Case {
        const char* name;
        std::vector<State> states;
        const char* continuing;  // null: none
        const char* waiting;
    };
    const Case cases[] = {
        {"at risk 10:05 before progressing 10:00",
         {{"p", "progressing", Kind::progress, sec(10, 0)}, {"r", "at_risk", Kind::progress, sec(10, 5)}}, "r",
         nullptr},
        {"waiting never continues",
         {{"p", "progressing", Kind::progress, sec(10, 0)}, {"w", "waiting", Kind::waiting, sec(11, 0)}}, "p", "w"},
        {"equal moments by id",
         {{"b", "paused", Kind::progress, sec(10, 0)}, {"a", "to_resume", Kind::progress, sec(10, 0)}}, "a",
         nullptr},
        {"ended, shelved, grouped and removed items",
         {{"c", "completed", Kind::completed, sec(12, 0)}, {"s", "shelved", Kind::updated, sec(12, 0)},
          {"g", "grouped", Kind::updated, sec(12, 0)}, {"x", "progressing", Kind::removed, sec(12, 0)}},
         nullptr, nullptr},
        {"a status seen under another case", {{"p", "Progressing", Kind::progress, sec(10, 0)}}, nullptr, nullptr},
    };
    for (const std::string zone : kZones) {
        for (const Case& c : cases) {
            SCOPED_TRACE(zone + ": " + c.name);
            std::vector<ActiveWorkHistory::Event> events;
            for (const State& state : c.states) {
                events.push_back(itemEvent(static_cast<int64_t>(events.size()), sec(9, 0), Kind::created, state.id,
                                           "progressing", sec(9, 0), zone));
                events.push_back(itemEvent(static_cast<int64_t>(events.size()), sec(13, 0), state.kind, state.id,
                                           state.status, state.sourceSecond, zone));
            }
            AmbrelPeriodPresentation period(periodData(events, zone));
            period.select("2025-03-07");
            const auto continuing = timelineContinuing(period);
            ASSERT_EQ(continuing.has_value(), c.continuing != nullptr);
            if (continuing) {
                EXPECT_EQ(continuing->id, c.continuing);
            }
            const auto waiting = timelineWaiting(period);
            ASSERT_EQ(waiting.has_value(), c.waiting != nullptr);
            if (waiting) {
                EXPECT_EQ(waiting->id, c.waiting);
            }
        }
    }
}

}  // namespace

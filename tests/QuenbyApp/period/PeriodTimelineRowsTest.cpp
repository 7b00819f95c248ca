// What the timeline card shows: counts and empty states by whether the
// period's work review is loaded, paging in steps of eight, week headings by
// logical day, the time column, tints and symbols, and the continuation blocks.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "PeriodHistoryFixture.h"
#include "QuenbyApp/period/PeriodTimelineRows.h"

using namespace quenby;
using namespace quenby::app;
using namespace quenby::app::periodtest;

namespace {

using MomentKind = WorkPeriodTimeline::Kind;
using Sheet = AmbrelPeriodPresentation::Sheet;

WorkPeriodTimeline::Moment moment(MomentKind kind, Timestamp start, Timestamp end, std::string title = "T") {
    WorkPeriodTimeline::Moment m;
    m.id = title;
    m.kind = kind;
    m.start = start;
    m.end = end;
    m.title = std::move(title);
    if (kind == MomentKind::activity) m.rowID = "row/" + m.title;
    return m;
}

// `count` activity moments a quarter of an hour apart from 09:00 on 7 March.
WorkPeriodTimeline moments(size_t count, const std::string& zone) {
    WorkPeriodTimeline timeline;
    for (size_t i = 0; i < count; ++i) {
        const Timestamp start = local("2025-03-07", 9, 0, 0, zone).addingSeconds(i * 900.0);
        timeline.moments.push_back(moment(MomentKind::activity, start, start.addingSeconds(600), std::to_string(i)));
    }
    return timeline;
}

WorkPeriodData march7(const std::string& zone) {
    return HistoryBuilder(zone, local("2025-02-20", 9, 0, 0, zone)).data(local("2025-03-07", 18, 0, 0, zone));
}

TEST(PeriodTimelineRowsTest, PagingInStepsOfEight) {
    struct Case {
        size_t moments;
        int visible;
        size_t rows;
        WorkTimelinePaging::Kind paging;
        const char* text;
        int next;
    };
    using P = WorkTimelinePaging::Kind;
    const Case cases[] = {
        {20, 8, 8, P::expand, "展开后续 12 个节点", 16},
        {20, 16, 16, P::expand, "展开后续 4 个节点", 24},
        {20, 24, 20, P::collapse, "收起时间轴", 8},
        {8, 8, 8, P::none, "", 0},
        {9, 8, 8, P::expand, "展开后续 1 个节点", 16},
        {9, 16, 9, P::collapse, "收起时间轴", 8},
        {3, 8, 3, P::none, "", 0},
    };
    const std::string zone = kZones[0];
    AmbrelPeriodPresentation period(march7(zone));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.moments) + " moments, " + std::to_string(c.visible) + " visible");
        const WorkTimelineCard card = workTimeline::card(period, moments(c.moments, zone), c.visible);
        ASSERT_EQ(card.rows.size(), c.rows);
        for (size_t i = 0; i < card.rows.size(); ++i) {
            EXPECT_EQ(card.rows[i].moment, i);
            EXPECT_EQ(card.rows[i].last, i + 1 == c.rows);  // only the last shown row ends the rail
        }
        EXPECT_EQ(card.paging.kind, c.paging);
        EXPECT_EQ(card.paging.text, c.text);
        EXPECT_EQ(card.paging.nextVisibleCount, c.next);
    }
}

TEST(PeriodTimelineRowsTest, WeekHeadingsByLogicalDay) {
    for (const std::string zone : kZones) {
        SCOPED_TRACE(zone);
        AmbrelPeriodPresentation period(march7(zone));
        period.select("2025-03-05");
        WorkPeriodTimeline timeline;
        const auto add = [&](const char* day, int hour, int minute) {
            const Timestamp at = local(day, hour, minute, 0, zone);
            timeline.moments.push_back(
                moment(MomentKind::progress, at, at, std::string(day) + " " + std::to_string(hour)));
        };
        add("2025-03-03", 10, 0);
        add("2025-03-04", 2, 30);  // still Monday's logical day
        add("2025-03-04", 9, 0);
        add("2025-03-04", 11, 0);
        add("2025-03-06", 4, 0);
        const std::vector<std::optional<std::string>> week = {"3月3日", std::nullopt, "3月4日", std::nullopt, "3月6日"};

        period.setMode(AmbrelPeriodPresentation::Mode::week);
        const WorkTimelineCard weekCard = workTimeline::card(period, timeline, 8);
        EXPECT_EQ(weekCard.title, "一周回顾");
        ASSERT_EQ(weekCard.rows.size(), week.size());
        for (size_t i = 0; i < week.size(); ++i) EXPECT_EQ(weekCard.rows[i].heading, week[i]) << i;

        period.setMode(AmbrelPeriodPresentation::Mode::day);
        const WorkTimelineCard dayCard = workTimeline::card(period, timeline, 8);
        EXPECT_EQ(dayCard.title, "今日回顾");
        for (const WorkTimelineRow& row : dayCard.rows) EXPECT_FALSE(row.heading);
    }
}

TEST(PeriodTimelineRowsTest, TimeColumnTagsAndSheets) {
    struct Case {
        const char* name;
        MomentKind kind;
        int start[3];  // hour, minute, second on 7 March
        int end[3];
        const char* startClock;
        std::optional<std::string> endClock;
    };
    const Case cases[] = {
        {"an activity over two clocks", MomentKind::activity, {9, 12, 0}, {9, 40, 0}, "09:12", "09:40"},
        {"an activity within one minute", MomentKind::activity, {9, 12, 10}, {9, 12, 50}, "09:12", std::nullopt},
        {"a change moment shows its start only", MomentKind::changes, {9, 12, 0}, {9, 40, 0}, "09:12", std::nullopt},
        {"an afternoon activity", MomentKind::activity, {14, 5, 0}, {15, 0, 0}, "14:05", "15:00"},
    };
    for (const std::string zone : kZones) {
        AmbrelPeriodPresentation period(march7(zone));
        for (const Case& c : cases) {
            SCOPED_TRACE(zone + ": " + c.name);
            WorkPeriodTimeline timeline;
            const Timestamp start = local("2025-03-07", c.start[0], c.start[1], c.start[2], zone);
            timeline.moments.push_back(
                moment(c.kind, start, local("2025-03-07", c.end[0], c.end[1], c.end[2], zone), "标题"));
            if (c.kind == MomentKind::changes) {
                ActiveWorkHistory::Event event;
                event.id = Uuid::random();
                timeline.moments.back().events = {event, event};
            }
            const WorkTimelineCard card = workTimeline::card(period, timeline, 8);
            ASSERT_EQ(card.rows.size(), 1u);
            const WorkTimelineRow& row = card.rows.front();
            EXPECT_EQ(row.startClock, c.startClock);
            EXPECT_EQ(row.endClock, c.endClock);
            EXPECT_EQ(row.savedTag, c.kind != MomentKind::activity);
            EXPECT_EQ(row.accessibleName,
                      period.timestamp(start) + "，" + timeline.moments[0].label() + "，标题，查看过程与来源");
            EXPECT_EQ(row.destination, timeline.moments[0].destination());
            EXPECT_EQ(row.destination.kind,
                      c.kind == MomentKind::activity ? Sheet::Kind::activity : Sheet::Kind::timelineEvents);
        }
    }
}

TEST(PeriodTimelineRowsTest, TintsAndSymbolsByKind) {
    using Role = WorkPeriodStyle::Role;
    struct Case {
        MomentKind kind;
        std::optional<Role> role;  // none: violet
        const char* symbol;
    };
    const Case cases[] = {
        {MomentKind::activity, Role::accent, "text.alignleft"},
        {MomentKind::changes, Role::accent, "arrow.left.arrow.right"},
        {MomentKind::created, std::nullopt, "plus"},
        {MomentKind::progress, Role::accent, "arrow.up.right"},
        {MomentKind::completed, Role::positive, "checkmark"},
        {MomentKind::waiting, Role::waiting, "clock"},
        {MomentKind::resumed, Role::accent, "play.fill"},
        {MomentKind::reopened, Role::risk, "arrow.uturn.backward"},
        {MomentKind::removed, Role::secondary, "minus"},
    };
    for (const Case& c : cases) {
        const WorkTimelineMark mark = workTimelineMark(c.kind);
        EXPECT_EQ(std::string(mark.symbol), c.symbol);
        if (c.role) {
            EXPECT_EQ(mark.tint, WorkPeriodStyle::color(*c.role)) << c.symbol;
        } else {
            EXPECT_EQ(mark.tint.resolved(true, {}), AmbrelTheme::violet);
            EXPECT_EQ(mark.tint.resolved(false, {}), AmbrelTheme::violet);
        }
    }
}

// The header and the empty state follow whether the review stored is this period's.
TEST(PeriodTimelineRowsTest, HeaderCountsAndEmptyStates) {
    const std::string zone = kZones[1];
    AmbrelPeriodPresentation period(march7(zone));
    WorkPeriodTimeline empty;
    empty.changedItemCount = 0;
    WorkPeriodTimeline some = moments(2, zone);
    some.activityCount = 3;
    some.changedItemCount = 4;
    struct Case {
        const char* name;
        std::optional<std::string> key;  // "current": the period's usage key
        bool review;
        const char* first;
        std::vector<std::string> emptyLines;
    };
    const Case cases[] = {
        {"nothing stored", std::nullopt, false, "工作记忆读取中", {"正在读取本期工作记忆…"}},
        {"the key before the review", "current", false, "工作记忆读取中", {"正在读取本期工作记忆…"}},
        {"another period's review", "按日/2025-03-06/2025-03-06", true, "工作记忆读取中", {"正在读取本期工作记忆…"}},
        {"this period's review",
         "current",
         true,
         "3 段工作记忆",
         {"这段时间还没有可回顾的记录", "记录留下后，会按时间串起工作内容与进展。"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        period.setStoredWorkReview(std::nullopt);
        period.setStoredWorkReviewKey(c.key == "current" ? std::optional(period.usageKey()) : c.key);
        if (c.review) period.setStoredWorkReview(WorkActivityReview{});
        const WorkTimelineCard withMoments = workTimeline::card(period, some, 8);
        EXPECT_EQ(withMoments.countsFirst, c.first);
        EXPECT_EQ(withMoments.countsSecond, "4 件事项有变化");
        EXPECT_TRUE(withMoments.emptyLines.empty());
        const WorkTimelineCard none = workTimeline::card(period, empty, 8);
        EXPECT_EQ(none.emptyLines, c.emptyLines);
        EXPECT_TRUE(none.rows.empty());
        EXPECT_EQ(none.paging.kind, WorkTimelinePaging::Kind::none);
    }
}

TEST(PeriodTimelineRowsTest, VisibleCountBackToOnePageOnAnotherPeriodOnly) {
    WorkTimelineVisibleCount count;
    count.set(16);
    count.follow("按日/2025-03-07/2025-03-07");  // the first appearance keeps it
    EXPECT_EQ(count.value(), 16);
    count.follow("按日/2025-03-07/2025-03-07");  // a redraw for another reason
    EXPECT_EQ(count.value(), 16);
    count.set(24);
    count.follow("按日/2025-03-06/2025-03-06");
    EXPECT_EQ(count.value(), 8);
    count.set(16);
    count.follow("按周/2025-03-03/2025-03-06");
    EXPECT_EQ(count.value(), 8);
}

TEST(PeriodTimelineRowsTest, ContinuationBlocks) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> items;  // id, status
        std::vector<std::string> labels;
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        {"both", {{"p", "progressing"}, {"w", "waiting"}}, {"接着做", "等待中"}, {"p", "w"}},
        {"only waiting", {{"w", "waiting"}}, {"等待中"}, {"w"}},
        {"neither", {{"c", "completed"}}, {}, {}},
    };
    for (const std::string zone : kZones) {
        for (const Case& c : cases) {
            SCOPED_TRACE(zone + ": " + c.name);
            HistoryBuilder builder(zone, local("2025-02-20", 9, 0, 0, zone));
            for (const auto& [id, status] : c.items) {
                builder.at("2025-03-07", 9, 0, Kind::created, id);
                builder.at("2025-03-07", 10, 0,
                           std::string(status) == "waiting"     ? Kind::waiting
                           : std::string(status) == "completed" ? Kind::completed
                                                                : Kind::progress,
                           id, status, std::string("进展 ") + id);
            }
            AmbrelPeriodPresentation period(builder.data(local("2025-03-07", 18, 0, 0, zone)));
            const std::vector<WorkTimelineNext> blocks = workTimeline::nextBlocks(period);
            std::vector<std::string> labels, titles;
            for (const WorkTimelineNext& block : blocks) {
                labels.push_back(block.label);
                titles.push_back(block.title);
                EXPECT_EQ(block.progress, "进展 " + block.title);
                EXPECT_EQ(block.destination, Sheet::itemSheet(block.title, period.through(period.cutoff())));
            }
            EXPECT_EQ(labels, c.labels);
            EXPECT_EQ(titles, c.titles);
        }
    }
}

}  // namespace

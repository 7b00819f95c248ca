// The figures of a window of days: item states at a moment, the six groups,
// completeness, the comparison with the previous period and its texts.

#include <gtest/gtest.h>

#include <algorithm>

#include "PeriodHistoryFixture.h"
#include "QuenbyApp/period/AmbrelPeriodPresentation.h"

using namespace quenby;
using namespace quenby::app;
using namespace quenby::app::periodtest;

namespace {

using Mode = AmbrelPeriodPresentation::Mode;
using Snapshot = AmbrelPeriodPresentation::Snapshot;
using Metric = WorkPeriodMetric;

std::vector<std::string> ids(const AmbrelPeriodPresentation::Items& items) {
    std::vector<std::string> out;
    for (const auto* item : items) out.push_back(item->id);
    return out;
}

std::vector<std::string> eventIDs(const Snapshot& snapshot) {
    std::vector<std::string> out;
    for (const auto* event : snapshot.events) out.push_back(event->item.id);
    return out;
}

using IDs = std::vector<std::string>;

TEST(PeriodSnapshotTest, AWindowRunsFromFourToFour) {
    for (const std::string zone : kZones) {
        // The Berlin clock changes put an hour more or less into these nights.
        for (const char* day : {"2025-03-07", "2025-03-30", "2025-10-26", "2024-02-29", "2025-03-31"}) {
            SCOPED_TRACE(zone + " " + std::string(day));
            const std::string next = WorkHomeCalendar::add(day, 1, zone);
            HistoryBuilder builder(zone, local("2024-01-01", 9, 0, 0, zone));
            builder.event(Kind::progress, item("before"), local(day, 3, 59, 59, zone))
                .event(Kind::progress, item("first"), local(day, 4, 0, 0, zone))
                .event(Kind::progress, item("last"), local(next, 3, 59, 59, zone))
                .event(Kind::progress, item("after"), local(next, 4, 0, 0, zone));
            AmbrelPeriodPresentation period(builder.data(local("2025-12-01", 12, 0, 0, zone)));
            const Snapshot& snapshot = period.snapshot(day, day);
            EXPECT_EQ(snapshot.through, period.through(day));
            EXPECT_EQ(eventIDs(snapshot), (IDs{"first", "last"}));
            EXPECT_EQ(ids(snapshot.group(Metric::progress)), (IDs{"last", "first"}));  // latest first
            EXPECT_EQ(eventIDs(period.snapshot(WorkHomeCalendar::add(day, -1, zone), WorkHomeCalendar::add(day, -1, zone))),
                      (IDs{"before"}));
        }
    }
}

TEST(PeriodSnapshotTest, GroupsCountEachItemOnceByItsStateAtTheCutoff) {
    for (const std::string zone : kZones) {
        SCOPED_TRACE(zone);
        const std::string day = "2025-03-05";
        HistoryBuilder builder(zone, local("2025-03-01", 9, 0, 0, zone));
        builder.at("2025-03-01", 9, 0, Kind::baseline, "old")
            .at("2025-03-01", 9, 0, Kind::baseline, "oldWaiting", "waiting")
            .at("2025-03-01", 9, 0, Kind::baseline, "oldShelved", "shelved")
            .at(day, 9, 0, Kind::progress, "thrice", "progressing", "一")
            .at(day, 10, 0, Kind::progress, "thrice", "progressing", "二")
            .at(day, 11, 0, Kind::progress, "thrice", "progressing", "三")
            .at(day, 10, 0, Kind::completed, "reopened", "completed", "交了")
            .at(day, 11, 0, Kind::reopened, "reopened", "progressing", "又开了")
            .at(day, 9, 30, Kind::created, "new")
            .at(day, 9, 40, Kind::progress, "removed")
            .at(day, 12, 0, Kind::removed, "removed")
            .at(day, 9, 50, Kind::progress, "grouped")
            .at(day, 12, 10, Kind::updated, "grouped", "grouped")
            .at(day, 9, 55, Kind::progress, "shelved")
            .at(day, 12, 20, Kind::updated, "shelved", "shelved")
            .at(day, 13, 0, Kind::completed, "done", "completed")
            .at(day, 14, 0, Kind::resumed, "back", "progressing");
        AmbrelPeriodPresentation period(builder.data(local("2025-03-07", 12, 0, 0, zone)));
        const Snapshot& end = period.snapshot(day, day);
        EXPECT_TRUE(end.complete);
        EXPECT_EQ(ids(end.group(Metric::progress)), (IDs{"back", "done", "shelved", "reopened", "thrice"}));
        EXPECT_EQ(ids(end.group(Metric::completed)), (IDs{"done"}));
        EXPECT_EQ(ids(end.group(Metric::created)), (IDs{"new"}));
        EXPECT_EQ(ids(end.group(Metric::resumed)), (IDs{"back"}));
        EXPECT_EQ(ids(end.group(Metric::carry)), (IDs{"old", "oldWaiting"}));
        EXPECT_EQ(ids(end.group(Metric::waiting)), (IDs{"oldWaiting"}));
        // The removed item keeps its events.
        const IDs saved = eventIDs(end);
        EXPECT_EQ(std::count(saved.begin(), saved.end(), "removed"), 2);
        EXPECT_EQ(end.states->at("removed").title(), "已移出清单");
        EXPECT_EQ(end.states->at("removed").item, nullptr);
        EXPECT_EQ(end.states->at("old").firstSeen, local("2025-03-01", 9, 0, 0, zone));

        // Cut at 10:30 (as the comparison of the next day is): the completion still stands.
        const Snapshot& morning = period.snapshot(day, day, local(day, 10, 30, 0, zone));
        EXPECT_EQ(ids(morning.group(Metric::completed)), (IDs{"reopened"}));
        EXPECT_EQ(ids(morning.group(Metric::progress)), (IDs{"reopened", "thrice", "shelved", "grouped", "removed"}));
        EXPECT_TRUE(morning.group(Metric::resumed).empty());
    }
}

TEST(PeriodSnapshotTest, ALiveCutoffShowsTheCurrentItems) {
    const std::string zone = "Asia/Shanghai";
    const Timestamp now = local("2025-03-05", 15, 0, 0, zone);
    HistoryBuilder builder(zone, local("2025-03-01", 9, 0, 0, zone));
    builder.at("2025-03-01", 9, 0, Kind::baseline, "a", "progressing", "旧的进展")
        .at("2025-03-05", 9, 0, Kind::progress, "a", "progressing", "今天的进展");
    AmbrelPeriodPresentation period(builder.data(now, {item("a", "waiting", "现在"), item("fresh", "progressing")}));
    const Snapshot& today = period.current();
    EXPECT_EQ(today.through, now);
    EXPECT_EQ(today.states->at("a").item->progress, "现在");
    EXPECT_EQ(today.states->at("a").last->item.progress, "今天的进展");
    EXPECT_EQ(ids(today.group(Metric::waiting)), (IDs{"a"}));
    EXPECT_FALSE(today.states->at("fresh").last);
    EXPECT_FALSE(today.states->at("fresh").firstSeen);
    EXPECT_EQ(ids(today.group(Metric::carry)), (IDs{"a"}));  // no first sighting: not carried
    // A past cut-off reads the saved item.
    EXPECT_EQ(period.states(now.addingSeconds(-1))->at("a").item->progress, "今天的进展");
    EXPECT_FALSE(period.states(now.addingSeconds(-1))->count("fresh"));
}

TEST(PeriodSnapshotTest, Completeness) {
    struct Case {
        const char* name;
        const char* historyStart;
        int startHour;
        bool gapYesterday;
        std::optional<std::string> issue;
        bool yesterday, today, week;
    };
    // Today is Wednesday 5 March, 15:00.
    const Case cases[] = {
        {"covered", "2025-02-01", 9, false, std::nullopt, true, true, true},
        {"begun at 09:00 today", "2025-03-05", 9, false, std::nullopt, false, false, false},
        {"begun at 04:00 today", "2025-03-05", 4, false, std::nullopt, false, true, false},
        {"a gap last night", "2025-02-01", 9, true, std::nullopt, false, true, false},
        {"a read problem", "2025-02-01", 9, false, "读不到", false, false, false},
    };
    for (const std::string zone : kZones) {
        for (const Case& c : cases) {
            SCOPED_TRACE(zone + " " + c.name);
            HistoryBuilder builder(zone, local(c.historyStart, c.startHour, 0, 0, zone));
            // 23:00 to 23:30 on Tuesday 4 March: inside yesterday and this week.
            if (c.gapYesterday) builder.gap(local("2025-03-04", 23, 0, 0, zone), local("2025-03-04", 23, 30, 0, zone));
            AmbrelPeriodPresentation period(builder.data(local("2025-03-05", 15, 0, 0, zone), {}, c.issue));
            EXPECT_EQ(period.snapshot("2025-03-04", "2025-03-04").complete, c.yesterday);
            EXPECT_EQ(period.current().complete, c.today);
            period.setMode(Mode::week);
            EXPECT_EQ(period.current().complete, c.week);
            EXPECT_EQ(period.snapshot("2025-02-24", "2025-03-02").complete, !c.issue && c.historyStart < std::string("2025-02-24"));
        }
        AmbrelPeriodPresentation none(emptyData(local("2025-03-05", 15, 0, 0, zone), zone));
        EXPECT_FALSE(none.current().complete);
        EXPECT_TRUE(none.current().events.empty());
    }
}

TEST(PeriodSnapshotTest, AnIncompletePeriodShowsDashesAndNoComparison) {
    for (const std::string zone : kZones) {
        SCOPED_TRACE(zone);
        HistoryBuilder builder(zone, local("2025-03-05", 9, 0, 0, zone));
        builder.at("2025-03-05", 9, 0, Kind::baseline, "a").at("2025-03-05", 10, 0, Kind::progress, "a");
        AmbrelPeriodPresentation period(builder.data(local("2025-03-05", 15, 0, 0, zone)));
        const Snapshot& today = period.current();
        EXPECT_FALSE(today.complete);
        EXPECT_EQ(today.countLabel(Metric::progress), "1");
        EXPECT_EQ(today.countLabel(Metric::completed), "—");
        EXPECT_FALSE(period.comparable());
        EXPECT_EQ(period.delta(Metric::progress, false), "暂无可比数据");
        EXPECT_EQ(period.delta(Metric::carry, false), "截至目前");
        EXPECT_EQ(period.delta(Metric::waiting, true), "截至目前");
        period.select("2025-03-04");
        EXPECT_EQ(period.delta(Metric::carry, false), "截至期末");
        EXPECT_EQ(period.current().countLabel(Metric::progress), "—");
    }
}

TEST(PeriodSnapshotTest, DeltasAgainstTheSameSpanBefore) {
    struct Case {
        int now, before;
        bool lineBreak;
        const char* expected;
    };
    const Case cases[] = {
        {3, 5, false, "较昨日同期 -2 件"}, {5, 5, false, "较昨日同期 0 件"}, {2, 1, false, "较昨日同期 +1 件"},
        {2, 1, true, "较昨日同期\n+1 件"}, {0, 3, true, "较昨日同期\n-3 件"},
    };
    for (const std::string zone : kZones) {
        for (const Case& c : cases) {
            SCOPED_TRACE(zone + " " + c.expected);
            HistoryBuilder builder(zone, local("2025-02-01", 9, 0, 0, zone));
            for (int i = 0; i < c.before; ++i) builder.at("2025-03-04", 9, i, Kind::progress, "b" + std::to_string(i));
            // Yesterday after 15:00 is beyond the comparison's cut-off.
            builder.at("2025-03-04", 16, 0, Kind::progress, "late");
            for (int i = 0; i < c.now; ++i) builder.at("2025-03-05", 9, i, Kind::progress, "n" + std::to_string(i));
            AmbrelPeriodPresentation period(builder.data(local("2025-03-05", 15, 0, 0, zone)));
            EXPECT_TRUE(period.comparable());
            EXPECT_EQ(period.delta(Metric::progress, c.lineBreak), c.expected);
            EXPECT_EQ(period.previous().through, local("2025-03-04", 15, 0, 0, zone));
            // The finished day before is compared whole.
            period.select("2025-03-04");
            EXPECT_EQ(period.delta(Metric::progress, false),
                      "较昨天 +" + std::to_string(c.before + 1) + " 件");
        }
    }
}

TEST(PeriodSnapshotTest, TheWeekIsComparedWithTheSameDaysAndTimeBefore) {
    struct Case {
        const char* zone;
        const char* today;
        const char* start;
        const char* previousStart;
        const char* previousEnd;
    };
    const Case cases[] = {
        {"Asia/Shanghai", "2025-03-05", "2025-03-03", "2025-02-24", "2025-02-26"},
        {"Europe/Berlin", "2025-03-05", "2025-03-03", "2025-02-24", "2025-02-26"},
        // Across the spring and autumn clock changes: the same wall-clock time.
        {"Europe/Berlin", "2025-04-02", "2025-03-31", "2025-03-24", "2025-03-26"},
        {"Europe/Berlin", "2025-10-29", "2025-10-27", "2025-10-20", "2025-10-22"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.today);
        HistoryBuilder builder(c.zone, local("2025-01-01", 9, 0, 0, c.zone));
        builder.at(c.previousEnd, 14, 59, Kind::progress, "in")
            .at(c.previousEnd, 15, 1, Kind::progress, "out")
            .at(c.previousStart, 4, 0, Kind::progress, "first");
        AmbrelPeriodPresentation period(builder.data(local(c.today, 15, 0, 0, c.zone)));
        period.setMode(Mode::week);
        const Snapshot& before = period.previous();
        EXPECT_EQ(before.start, c.previousStart);
        EXPECT_EQ(before.end, c.previousEnd);
        EXPECT_EQ(before.through, local(c.previousEnd, 15, 0, 0, c.zone));
        EXPECT_EQ(ids(before.group(Metric::progress)), (IDs{"in", "first"}));
        EXPECT_EQ(period.current().start, c.start);
        EXPECT_EQ(period.delta(Metric::progress, false), "较上周同期 -2 件");
    }
}

TEST(PeriodSnapshotTest, WhatThePeriodShowsForAnItem) {
    const std::string zone = "Europe/Berlin";
    HistoryBuilder builder(zone, local("2025-02-01", 9, 0, 0, zone));
    builder.at("2025-03-01", 9, 0, Kind::baseline, "quiet", "progressing", "以前的进展")
        .at("2025-03-05", 9, 0, Kind::created, "a", "progressing", "建立")
        .at("2025-03-05", 10, 0, Kind::progress, "a", "progressing", "写完初稿")
        .at("2025-03-05", 11, 0, Kind::completed, "a", "completed", "交付")
        .at("2025-03-05", 12, 0, Kind::updated, "a", "completed", "改了标题");
    AmbrelPeriodPresentation period(builder.data(local("2025-03-05", 15, 0, 0, zone)));
    const Snapshot& today = period.current();
    struct Case {
        const char* id;
        std::optional<Metric> metric;
        const char* expected;
    };
    const Case cases[] = {
        {"a", Metric::progress, "事项已记录为完成。交付"}, {"a", Metric::created, "建立"},
        {"a", Metric::completed, "事项已记录为完成。交付"}, {"a", std::nullopt, "改了标题"},
        {"a", Metric::carry, "改了标题"},                {"a", Metric::resumed, "改了标题"},
        {"quiet", Metric::progress, "以前的进展"},        {"unknown", Metric::progress, "没有可用的历史进展。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + (c.metric ? rawValue(*c.metric) : "none"));
        EXPECT_EQ(period.metricText(c.id, c.metric, today), c.expected);
    }
}

TEST(PeriodSnapshotTest, YesterdayIsReadyWithARealChange) {
    struct Case {
        const char* name;
        std::vector<Kind> kinds;
        bool gap;
        bool ready;
    };
    const Case cases[] = {
        {"baseline and updated only", {Kind::baseline, Kind::updated, Kind::removed}, false, false},
        {"a progress", {Kind::baseline, Kind::progress}, false, true},
        {"a waiting", {Kind::waiting}, false, true},
        {"a progress but a gap", {Kind::progress}, true, false},
        {"nothing", {}, false, false},
    };
    for (const std::string zone : kZones) {
        for (const Case& c : cases) {
            SCOPED_TRACE(zone + " " + c.name);
            HistoryBuilder builder(zone, local("2025-02-01", 9, 0, 0, zone));
            int minute = 0;
            for (const Kind kind : c.kinds) builder.at("2025-03-04", 10, minute++, kind, "a");
            if (c.gap) builder.gap(local("2025-03-04", 23, 0, 0, zone), local("2025-03-04", 23, 30, 0, zone));
            AmbrelPeriodPresentation period(builder.data(local("2025-03-05", 15, 0, 0, zone)));
            EXPECT_EQ(period.yesterdayReady(), c.ready);
        }
    }
}

TEST(PeriodSnapshotTest, StatusTitles) {
    ActiveWorkHistory::Event removed;
    removed.kind = Kind::removed;
    ActiveWorkHistory::Event progressed;
    progressed.kind = Kind::progress;
    struct Case {
        std::optional<std::string> status;
        const ActiveWorkHistory::Event* last;
        const char* expected;
    };
    const Case cases[] = {
        {"completed", &removed, "已完成"}, {std::nullopt, &removed, "已移出清单"},
        {"progressing", &progressed, "推进中"}, {"to_resume", nullptr, "推进中"},
        {"paused", nullptr, "推进中"},       {"waiting", nullptr, "等待外部"},
        {"at_risk", nullptr, "有风险"},      {"shelved", nullptr, "已搁置"},
        {"grouped", nullptr, "无可用历史状态"}, {"", nullptr, "无可用历史状态"},
        {std::nullopt, &progressed, "无可用历史状态"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status.value_or("(absent)"));
        const ActiveWorkHistory::Item state = item("x", c.status.value_or(""));
        AmbrelPeriodPresentation::ItemState itemState;
        itemState.item = c.status ? &state : nullptr;
        itemState.last = c.last;
        EXPECT_EQ(itemState.title(), c.expected);
    }
    EXPECT_TRUE(isEndState(Metric::carry));
    EXPECT_TRUE(isEndState(Metric::waiting));
    EXPECT_FALSE(isEndState(Metric::resumed));
    EXPECT_STREQ(rawValue(Metric::carry), "carry");
    EXPECT_STREQ(AmbrelPeriodPresentation::rawValue(Mode::week), "按周");
}

TEST(PeriodSnapshotTest, CachesLastUntilTheNextInput) {
    const std::string zone = "Asia/Shanghai";
    const Timestamp now = local("2025-03-05", 15, 0, 0, zone);
    HistoryBuilder builder(zone, local("2025-02-01", 9, 0, 0, zone));
    builder.at("2025-03-05", 9, 0, Kind::progress, "a", "progressing", "第一版");
    AmbrelPeriodPresentation period(builder.data(now));
    const Snapshot* first = &period.current();
    EXPECT_EQ(&period.snapshot("2025-03-05", "2025-03-05", now), first);
    EXPECT_EQ(period.states(now), period.states(now));
    const Snapshot kept = *first;

    builder.at("2025-03-05", 10, 0, Kind::progress, "b");
    period.update(builder.data(now));
    EXPECT_EQ(ids(period.current().group(Metric::progress)), (IDs{"b", "a"}));
    // A copy holds its input: still readable after the update replaced it.
    ASSERT_EQ(kept.events.size(), 1u);
    EXPECT_EQ(kept.events[0]->item.progress, "第一版");
    EXPECT_EQ(kept.group(Metric::progress)[0]->progress, "第一版");
    EXPECT_EQ(kept.states->at("a").last->item.progress, "第一版");
}

}  // namespace

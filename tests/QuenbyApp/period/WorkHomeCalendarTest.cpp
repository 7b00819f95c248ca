// Day keys, the 04:00 day and the review's input, in two zones.

#include <gtest/gtest.h>

#include "PeriodHistoryFixture.h"
#include "QuenbyApp/period/WorkHomeCalendar.h"
#include "QuenbyApp/period/WorkPeriodData.h"

using namespace quenby;
using namespace quenby::app;
using periodtest::kZones;
using periodtest::local;

namespace {

TEST(WorkHomeCalendarTest, KeysAndTheLogicalDay) {
    for (const std::string zone : kZones) {
        SCOPED_TRACE(zone);
        EXPECT_EQ(WorkHomeCalendar::key(local("2025-03-07", 23, 59, 0, zone), zone), "2025-03-07");
        EXPECT_EQ(WorkHomeCalendar::logicalDayKey(local("2025-03-08", 3, 59, 0, zone), zone), "2025-03-07");
        EXPECT_EQ(WorkHomeCalendar::logicalDayKey(local("2025-03-08", 3, 59, 59, zone), zone), "2025-03-07");
        EXPECT_EQ(WorkHomeCalendar::logicalDayKey(local("2025-03-08", 4, 0, 0, zone), zone), "2025-03-08");
        // The clock changes of 2025 in Berlin (30 March, 26 October) keep the boundary at 04:00.
        EXPECT_EQ(WorkHomeCalendar::logicalDayKey(local("2025-03-30", 3, 59, 59, zone), zone), "2025-03-29");
        EXPECT_EQ(WorkHomeCalendar::logicalDayKey(local("2025-03-30", 4, 0, 0, zone), zone), "2025-03-30");
        EXPECT_EQ(WorkHomeCalendar::logicalDayKey(local("2025-10-26", 3, 59, 59, zone), zone), "2025-10-25");
        EXPECT_EQ(WorkHomeCalendar::logicalDayKey(local("2025-10-26", 4, 0, 0, zone), zone), "2025-10-26");
    }
}

TEST(WorkHomeCalendarTest, KeysToMoments) {
    EXPECT_EQ(WorkHomeCalendar::date("2025-03-07", 4, "Asia/Shanghai"),
              *parseISO8601("2025-03-06T20:00:00Z"));
    EXPECT_EQ(WorkHomeCalendar::date("2025-03-07", 4, "Europe/Berlin"), *parseISO8601("2025-03-07T03:00:00Z"));
    // Summer time in Berlin.
    EXPECT_EQ(WorkHomeCalendar::date("2025-07-01", 12, "Europe/Berlin"), *parseISO8601("2025-07-01T10:00:00Z"));
    for (const std::string zone : kZones) {
        SCOPED_TRACE(zone);
        // Read as numbers: no zero padding needed, empty runs between dashes dropped.
        EXPECT_EQ(WorkHomeCalendar::date("2025-3-7", 4, zone), WorkHomeCalendar::date("2025-03-07", 4, zone));
        EXPECT_EQ(WorkHomeCalendar::date("2025--03-07", 4, zone), WorkHomeCalendar::date("2025-03-07", 4, zone));
        for (const char* malformed : {"", "2025-03", "2025-03-07-01", "2025-02-30", "2025-13-01", "2025-00-10",
                                      "x-y-z", "2025-03-07T04"}) {
            SCOPED_TRACE(malformed);
            EXPECT_EQ(WorkHomeCalendar::date(malformed, 4, zone), WorkHomeCalendar::distantPast());
            EXPECT_EQ(WorkHomeCalendar::add(malformed, 1, zone), "0001-01-01");
            EXPECT_EQ(WorkHomeCalendar::weekday(malformed, zone), 0);
        }
    }
    EXPECT_EQ(formatISO8601(WorkHomeCalendar::distantPast()), "0001-01-01T00:00:00Z");
}

TEST(WorkHomeCalendarTest, AddingDays) {
    struct Case {
        const char* key;
        int days;
        const char* expected;
    };
    const Case cases[] = {
        {"2025-03-31", 1, "2025-04-01"},  {"2024-03-01", -1, "2024-02-29"}, {"2025-03-01", -1, "2025-02-28"},
        {"2024-02-28", 1, "2024-02-29"},  {"2024-12-31", 1, "2025-01-01"},  {"2025-01-01", -1, "2024-12-31"},
        {"2025-03-29", 1, "2025-03-30"},  {"2025-03-30", 1, "2025-03-31"},  {"2025-03-31", -1, "2025-03-30"},
        {"2025-10-25", 1, "2025-10-26"},  {"2025-10-26", 1, "2025-10-27"},  {"2025-10-27", -1, "2025-10-26"},
        {"2025-03-07", -27, "2025-02-08"}, {"2025-03-07", 0, "2025-03-07"}, {"2025-3-7", 7, "2025-03-14"},
    };
    for (const std::string zone : kZones) {
        for (const Case& c : cases) {
            SCOPED_TRACE(zone + " " + c.key + " " + std::to_string(c.days));
            EXPECT_EQ(WorkHomeCalendar::add(c.key, c.days, zone), c.expected);
        }
        EXPECT_EQ(WorkHomeCalendar::weekday("2025-03-03", zone), 2);  // Monday
        EXPECT_EQ(WorkHomeCalendar::weekday("2025-03-09", zone), 1);  // Sunday
    }
}

ActiveWorkHistory::Event event(int64_t sequence, const char* at, ActiveWorkHistory::Event::Kind kind,
                               std::string progress = "P") {
    ActiveWorkHistory::Event e;
    e.id = Uuid::random();
    e.sequence = sequence;
    e.recordedAt = *parseISO8601(at);
    e.kind = kind;
    e.item.id = "item-" + std::to_string(sequence);
    e.item.progress = std::move(progress);
    return e;
}

TEST(WorkPeriodDataTest, EventsInOrderAndTheEarliestDay) {
    using Kind = ActiveWorkHistory::Event::Kind;
    const std::string zone = "Asia/Shanghai";
    const Timestamp now = local("2025-03-08", 3, 30, 0, zone);  // still 7 March

    ActiveWorkHistory history;
    history.startedAt = local("2025-03-02", 10, 0, 0, zone);
    auto late = event(8, "2025-03-05T02:00:00Z", Kind::progress);
    auto early = event(7, "2025-03-05T02:00:00Z", Kind::progress);
    auto first = event(9, "2025-03-04T02:00:00Z", Kind::created);
    auto tieA = event(3, "2025-03-06T02:00:00Z", Kind::progress);
    auto tieB = event(3, "2025-03-06T02:00:00Z", Kind::waiting);
    history.events = {late, early, first, tieA, tieB};

    const WorkPeriodData data(now, history, {}, std::nullopt, std::nullopt, zone);
    ASSERT_EQ(data.events.size(), 5u);
    EXPECT_EQ(data.events[0].id, first.id);
    EXPECT_EQ(data.events[1].id, early.id);
    EXPECT_EQ(data.events[2].id, late.id);
    EXPECT_EQ(data.events[3].id, tieA.id);  // equal in both: stored order
    EXPECT_EQ(data.events[4].id, tieB.id);
    EXPECT_FALSE(data.isExample);
    EXPECT_EQ(data.todayKey(), "2025-03-07");

    struct Case {
        const char* name;
        std::optional<Timestamp> historyStart;
        std::optional<Timestamp> memoryStart;
        const char* expected;
    };
    const Case cases[] = {
        {"nothing: 27 days back", std::nullopt, std::nullopt, "2025-02-08"},
        {"history of 60 days", local("2025-01-06", 9, 0, 0, zone), std::nullopt, "2025-01-06"},
        {"history of 5 days", local("2025-03-02", 9, 0, 0, zone), std::nullopt, "2025-02-08"},
        {"history begun before 04:00", local("2025-01-06", 3, 0, 0, zone), std::nullopt, "2025-01-05"},
        {"memories further back", local("2025-02-20", 9, 0, 0, zone), local("2025-01-01", 12, 0, 0, zone),
         "2025-01-01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<ActiveWorkHistory> h;
        if (c.historyStart) {
            h = ActiveWorkHistory{};
            h->startedAt = *c.historyStart;
        }
        EXPECT_EQ(WorkPeriodData(now, h, {}, std::nullopt, c.memoryStart, zone).minDate(), c.expected);
    }
    EXPECT_TRUE(WorkPeriodData(now, std::nullopt, {}, std::nullopt, std::nullopt, zone).events.empty());
}

TEST(WorkPeriodDataTest, EventTexts) {
    using Kind = ActiveWorkHistory::Event::Kind;
    EXPECT_EQ(eventText(event(1, "2025-03-05T02:00:00Z", Kind::completed, "交付了报告")), "事项已记录为完成。交付了报告");
    EXPECT_EQ(eventText(event(1, "2025-03-05T02:00:00Z", Kind::reopened, "又改了")), "完成状态已撤销或重新打开。又改了");
    EXPECT_EQ(eventText(event(1, "2025-03-05T02:00:00Z", Kind::removed, "不显示")),
              "事项已移出当前清单，不据此推断工作完成。");
    EXPECT_EQ(eventText(event(1, "2025-03-05T02:00:00Z", Kind::progress, "")), "");
    EXPECT_EQ(eventText(event(1, "2025-03-05T02:00:00Z", Kind::waiting, "等回复")), "等回复");
}

}  // namespace

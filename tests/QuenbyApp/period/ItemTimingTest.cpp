// An item's recorded span and waiting time up to a moment, and its waiting label.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "QuenbyApp/period/AmbrelPeriodUsageData.h"
#include "PeriodHistoryFixture.h"

using namespace quenby;
using namespace quenby::app;
using namespace quenby::app::periodtest;

namespace {

using Kind = ActiveWorkHistory::Event::Kind;

struct Step {
    int minute;
    Kind kind;
    const char* status;
    const char* item = "A";
};

struct Gap {
    int start;
    int end;
};

struct Expected {
    int firstMinute;
    int endMinute;
    double waitingSeconds;
    bool incomplete;
    bool baselineStart;
    const char* label;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<Gap> gaps;
    int through;
    int now;
    std::optional<Expected> expected;
    bool readIssue = false;
    int lastRecordedAt = 0;
};

TEST(ItemTimingTest, SpanWaitingAndCompleteness) {
    const char* const progressing = "progressing";
    const char* const waiting = "waiting";
    const char* const completed = "completed";
    const int late = hm(23, 0);
    const std::vector<Step> waitingTwice = {{hm(9, 0), Kind::created, progressing},
                                            {hm(10, 0), Kind::waiting, waiting},
                                            {hm(10, 30), Kind::resumed, progressing},
                                            {hm(11, 0), Kind::waiting, waiting}};
    const Case cases[] = {
        {"only event after the cut-off", {{hm(13, 0), Kind::created, progressing}}, {}, hm(12, 0), late, std::nullopt},
        {"another item's events only", {{hm(9, 0), Kind::created, progressing, "B"}}, {}, hm(12, 0), late,
         std::nullopt},
        {"one created event", {{hm(9, 0), Kind::created, progressing}}, {}, hm(12, 0), late,
         Expected{hm(9, 0), hm(12, 0), 0, false, false, "0 分钟"}},
        {"live day: cut at now", {{hm(9, 0), Kind::created, progressing}, {hm(10, 0), Kind::waiting, waiting}}, {},
         hm(27, 59), hm(11, 30), Expected{hm(9, 0), hm(11, 30), 5400, false, false, "1 小时 30 分钟"}},
        {"two waiting stretches", waitingTwice, {}, hm(11, 20), late,
         Expected{hm(9, 0), hm(11, 20), 3000, false, false, "50 分钟"}},
        {"a gap cuts the first stretch", waitingTwice, {{hm(10, 10), hm(10, 20)}}, hm(11, 20), late,
         Expected{hm(9, 0), hm(11, 20), 1800, true, false, "至少 30 分钟"}},
        {"waiting counted by status, not kind",
         {{hm(9, 0), Kind::created, progressing}, {hm(9, 30), Kind::progress, waiting},
          {hm(9, 45), Kind::waiting, progressing}},
         {}, hm(10, 0), late, Expected{hm(9, 0), hm(10, 0), 900, false, false, "15 分钟"}},
        {"other items do not end a stretch",
         {{hm(10, 0), Kind::waiting, waiting}, {hm(10, 20), Kind::progress, progressing, "B"}}, {}, hm(11, 0), late,
         Expected{hm(10, 0), hm(11, 0), 3600, false, false, "1 小时"}},
        {"a gap ending at the waiting event does not cut it",
         {{hm(9, 0), Kind::created, progressing}, {hm(10, 0), Kind::waiting, waiting}}, {{hm(9, 30), hm(10, 0)}},
         hm(10, 45), late, Expected{hm(9, 0), hm(10, 45), 2700, true, false, "至少 45 分钟"}},
        {"a gap ending at the first event", {{hm(9, 0), Kind::created, progressing}}, {{hm(8, 0), hm(9, 0)}},
         hm(12, 0), late, Expected{hm(9, 0), hm(12, 0), 0, true, false, "记录不足"}},
        {"a gap ending before the first event", {{hm(9, 0), Kind::created, progressing}}, {{hm(8, 0), hm(8, 59)}},
         hm(12, 0), late, Expected{hm(9, 0), hm(12, 0), 0, false, false, "0 分钟"}},
        {"a gap starting at the cut-off", {{hm(9, 0), Kind::created, progressing}}, {{hm(12, 0), hm(13, 0)}},
         hm(12, 0), late, Expected{hm(9, 0), hm(12, 0), 0, false, false, "0 分钟"}},
        {"completed twice ends at the first",
         {{hm(9, 0), Kind::created, progressing}, {hm(10, 0), Kind::completed, completed},
          {hm(11, 0), Kind::progress, completed}},
         {}, hm(12, 0), late, Expected{hm(9, 0), hm(10, 0), 0, false, false, "0 分钟"}},
        {"completed, reopened, completed",
         {{hm(9, 0), Kind::completed, completed}, {hm(10, 0), Kind::reopened, progressing},
          {hm(11, 0), Kind::completed, completed}},
         {}, hm(12, 0), late, Expected{hm(9, 0), hm(11, 0), 0, false, false, "0 分钟"}},
        {"removal after a completion",
         {{hm(9, 0), Kind::created, progressing}, {hm(14, 0), Kind::completed, completed},
          {hm(15, 0), Kind::removed, completed}},
         {}, hm(16, 0), late, Expected{hm(9, 0), hm(15, 0), 0, false, false, "0 分钟"}},
        {"a removal ends the stretch and does not wait",
         {{hm(10, 0), Kind::waiting, waiting}, {hm(10, 30), Kind::removed, waiting},
          {hm(10, 40), Kind::removed, waiting}},
         {}, hm(12, 0), late, Expected{hm(10, 0), hm(10, 30), 1800, false, false, "30 分钟"}},
        {"read issue: nothing after the last recording", {{hm(10, 0), Kind::waiting, waiting}}, {}, hm(12, 0), late,
         Expected{hm(10, 0), hm(12, 0), 3600, true, false, "至少 1 小时"}, true, hm(11, 0)},
        {"waiting cut by a gap and by a read issue",
         {{hm(10, 0), Kind::waiting, waiting}}, {{hm(10, 30), hm(10, 40)}, {hm(10, 20), hm(10, 50)}}, hm(12, 0), late,
         Expected{hm(10, 0), hm(12, 0), 1200, true, false, "至少 20 分钟"}, true, hm(11, 0)},
        {"a gap after the last recording", {{hm(10, 0), Kind::waiting, waiting}}, {{hm(11, 30), hm(11, 40)}},
         hm(12, 0), late, Expected{hm(10, 0), hm(12, 0), 3600, true, false, "至少 1 小时"}, true, hm(11, 0)},
        {"baseline first", {{hm(9, 0), Kind::baseline, progressing}}, {}, hm(12, 0), late,
         Expected{hm(9, 0), hm(12, 0), 0, true, true, "记录不足"}},
    };
    for (const std::string zone : kZones) {
        for (const Case& c : cases) {
            SCOPED_TRACE(zone + ": " + c.name);
            ActiveWorkHistory history;
            int64_t sequence = 0;
            for (const Step& step : c.steps)
                history.events.push_back(historyEvent(sequence++, at(step.minute, zone), step.kind, step.item,
                                                      step.status));
            for (const Gap& gap : c.gaps) history.gaps.push_back({at(gap.start, zone), at(gap.end, zone)});
            history.lastRecordedAt = at(c.lastRecordedAt, zone);
            const WorkPeriodData data(at(c.now, zone), history, {},
                                      c.readIssue ? std::optional<std::string>("读取失败") : std::nullopt,
                                      std::nullopt, zone);
            const auto timing = WorkPeriodItemTiming::make("A", data, at(c.through, zone));
            ASSERT_EQ(timing.has_value(), c.expected.has_value());
            if (!timing) continue;
            EXPECT_EQ(timing->firstRecordedAt, at(c.expected->firstMinute, zone));
            EXPECT_EQ(timing->end, at(c.expected->endMinute, zone));
            EXPECT_DOUBLE_EQ(timing->waitingDuration, c.expected->waitingSeconds);
            EXPECT_EQ(timing->incomplete, c.expected->incomplete);
            EXPECT_EQ(timing->baselineStart, c.expected->baselineStart);
            EXPECT_EQ(timing->waitingLabel(), c.expected->label);
        }
    }
}

TEST(ItemTimingTest, WaitingLabels) {
    struct Case {
        double seconds;
        bool incomplete;
        const char* label;
    };
    const Case cases[] = {
        {0, false, "0 分钟"},           {30, false, "不足 1 分钟"},  {0, true, "记录不足"},
        {0.5, true, "有等待记录，不足 1 分钟"}, {59, true, "有等待记录，不足 1 分钟"}, {60, true, "至少 1 分钟"},
        {90000, true, "至少 1 天 1 小时"}, {90000, false, "1 天 1 小时"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        WorkPeriodItemTiming timing;
        timing.waitingDuration = c.seconds;
        timing.incomplete = c.incomplete;
        EXPECT_EQ(timing.waitingLabel(), c.label);
    }
}

}  // namespace

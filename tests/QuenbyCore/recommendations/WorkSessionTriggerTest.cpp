#include <gtest/gtest.h>

#include <ctime>

#include "QuenbyCore/recommendations/AmbrelTriggerPolicy.h"
#include "QuenbyCore/recommendations/WorkdayCyclePolicy.h"
#include "QuenbyCore/foundation/LocalTimeZone.h"

using namespace quenby;
using Scope = WorkSessionSuggestionScope;
using Mode = WorkSessionSuggestionPresentationMode;

namespace {

// The instant of a local wall time whose offset from UTC is `offsetHours`.
Timestamp local(int year, int month, int day, int hour, int minute, int offsetHours) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    return Timestamp::fromWholeUnixSeconds(static_cast<int64_t>(timegm(&t)) - offsetHours * 3600);
}

const std::string shanghai = "Asia/Shanghai";  // UTC+8 all year
const std::string berlin = "Europe/Berlin";
const std::string newYork = "America/New_York";

}  // namespace

TEST(WorkdayCycle, LogicalDayStartsAtFourInAFixedZone) {
    struct Case {
        Timestamp date;
        Timestamp key;
    };
    const std::vector<Case> cases{
        {local(2026, 6, 5, 3, 59, 8), local(2026, 6, 4, 0, 0, 8)},
        {local(2026, 6, 5, 4, 0, 8), local(2026, 6, 5, 0, 0, 8)},
        {local(2026, 6, 5, 23, 59, 8), local(2026, 6, 5, 0, 0, 8)},
        {local(2026, 6, 5, 0, 0, 8), local(2026, 6, 4, 0, 0, 8)},
        {local(2026, 1, 1, 2, 0, 8), local(2025, 12, 31, 0, 0, 8)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatISO8601(WorkdayCyclePolicy::logicalDayStart(c.date, shanghai)), formatISO8601(c.key))
            << formatISO8601(c.date);
    }
}

TEST(WorkdayCycle, LogicalDayStaysAtFourAcrossDaylightSavingChanges) {
    struct Case {
        const std::string* zone;
        Timestamp date;
        Timestamp key;
    };
    const std::vector<Case> cases{
        // Berlin springs forward on 29 March 2026 at 02:00 (+1 -> +2).
        {&berlin, local(2026, 3, 29, 3, 59, 2), local(2026, 3, 28, 0, 0, 1)},
        {&berlin, local(2026, 3, 29, 4, 0, 2), local(2026, 3, 29, 0, 0, 1)},
        {&berlin, local(2026, 3, 29, 4, 30, 2), local(2026, 3, 29, 0, 0, 1)},
        // and falls back on 25 October 2026 at 03:00 (+2 -> +1).
        {&berlin, local(2026, 10, 25, 3, 30, 1), local(2026, 10, 24, 0, 0, 2)},
        {&berlin, local(2026, 10, 25, 4, 0, 1), local(2026, 10, 25, 0, 0, 2)},
        // New York falls back on 1 November 2026 at 02:00 (-4 -> -5).
        {&newYork, local(2026, 11, 1, 3, 30, -5), local(2026, 10, 31, 0, 0, -4)},
        {&newYork, local(2026, 11, 1, 4, 0, -5), local(2026, 11, 1, 0, 0, -4)},
        {&newYork, local(2026, 3, 8, 4, 0, -4), local(2026, 3, 8, 0, 0, -5)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatISO8601(WorkdayCyclePolicy::logicalDayStart(c.date, *c.zone)), formatISO8601(c.key))
            << *c.zone << " " << formatISO8601(c.date);
    }
}

// The current zone is followed while the program runs: after a change the
// 04:00 boundary is that of the new zone, without a restart.
TEST(WorkdayCycle, AZoneChangeMidRunMovesTheBoundary) {
    const std::string before = LocalTimeZone::current();
    const Timestamp date = local(2026, 6, 10, 12, 0, 0);  // noon UTC
    ASSERT_TRUE(LocalTimeZone::follow("Asia/Shanghai"));
    EXPECT_EQ(WorkdayCyclePolicy::logicalDayStart(date, ""), local(2026, 6, 10, 0, 0, 8));
    ASSERT_TRUE(LocalTimeZone::follow("America/New_York"));
    EXPECT_EQ(WorkdayCyclePolicy::logicalDayStart(date, ""), local(2026, 6, 10, 0, 0, -4));

    // Last active at midnight and back at 05:00 in Shanghai: a new workday.
    // The same instants in New York are noon and 17:00 of one day: none.
    const Timestamp now = local(2026, 6, 11, 5, 0, 8);
    const Timestamp previous = now.addingSeconds(-5 * 3600);
    ASSERT_TRUE(LocalTimeZone::follow("Asia/Shanghai"));
    EXPECT_TRUE(WorkdayCyclePolicy::shouldStartNewWorkday(now, previous, 0, std::nullopt, ""));
    ASSERT_TRUE(LocalTimeZone::follow("America/New_York"));
    EXPECT_FALSE(WorkdayCyclePolicy::shouldStartNewWorkday(now, previous, 0, std::nullopt, ""));
    LocalTimeZone::follow(before);
}

TEST(WorkdayCycle, NewWorkdayRules) {
    struct Case {
        std::string name;
        Timestamp now;
        std::optional<Timestamp> previous;
        double observed;
        std::optional<Timestamp> lastStart;
        bool expected;
    };
    const Timestamp evening = local(2026, 6, 4, 23, 0, 8);
    const std::vector<Case> cases{
        {"no previous activity", local(2026, 6, 5, 9, 0, 8), std::nullopt, 50000, std::nullopt, false},
        {"previous activity after now", local(2026, 6, 5, 9, 0, 8), local(2026, 6, 5, 9, 1, 8), 50000, std::nullopt,
         false},
        {"same logical day at 03:30", local(2026, 6, 5, 3, 30, 8), evening, 0, std::nullopt, false},
        {"new day at 04:00", local(2026, 6, 5, 4, 0, 8), evening, 0, std::nullopt, true},
        {"new day, start already recorded at 04:00", local(2026, 6, 5, 9, 0, 8), evening, 0, local(2026, 6, 5, 4, 0, 8),
         false},
        {"new day, last start before 04:00", local(2026, 6, 5, 9, 0, 8), evening, 0, local(2026, 6, 5, 3, 59, 8), true},
        {"long observed idle, same day", local(2026, 6, 5, 10, 0, 8), local(2026, 6, 5, 8, 0, 8), 20000, std::nullopt,
         false},
        {"gap below 14400 s", local(2026, 6, 5, 4, 30, 8), local(2026, 6, 5, 1, 0, 8), 0, std::nullopt, false},
        {"observed idle makes up the gap", local(2026, 6, 5, 4, 30, 8), local(2026, 6, 5, 1, 0, 8), 14400, std::nullopt,
         true},
        {"negative observed idle counts as none", local(2026, 6, 5, 4, 30, 8), local(2026, 6, 5, 1, 0, 8), -50000,
         std::nullopt, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WorkdayCyclePolicy::shouldStartNewWorkday(c.now, c.previous, c.observed, c.lastStart, shanghai),
                  c.expected)
            << c.name;
    }
}

TEST(WorkdayCycle, NewWorkdayAcrossTheSpringForwardNight) {
    // 23:00 CET to 04:00 CEST is four hours of elapsed time.
    const Timestamp previous = local(2026, 3, 28, 23, 0, 1);
    EXPECT_TRUE(
        WorkdayCyclePolicy::shouldStartNewWorkday(local(2026, 3, 29, 4, 0, 2), previous, 0, std::nullopt, berlin));
    EXPECT_FALSE(
        WorkdayCyclePolicy::shouldStartNewWorkday(local(2026, 3, 29, 3, 59, 2), previous, 20000, std::nullopt, berlin));
    // The workday start recorded at 04:10 CEST belongs to the same logical day.
    EXPECT_FALSE(WorkdayCyclePolicy::shouldStartNewWorkday(local(2026, 3, 29, 9, 0, 2), previous, 0,
                                                           local(2026, 3, 29, 4, 10, 2), berlin));
}

TEST(SessionTrigger, DecisionTable) {
    struct Case {
        std::string name;
        double inactive;
        bool first;
        bool open;
        bool breakpoint;
        bool meaningful;
        std::optional<Scope> expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases{
        {"no open items, first session", 5000, true, false, true, true, std::nullopt},
        {"nothing meaningful changed", 5000, true, true, true, false, std::nullopt},
        {"first session right away", 0, true, true, false, true, Scope::workdayStart},
        {"exactly 1800 s", 1800, false, true, false, true, Scope::longResume},
        {"1800 s with a breakpoint", 1800, false, true, true, true, Scope::longResume},
        {"exactly 720 s with a breakpoint", 720, false, true, true, true, Scope::breakpointResume},
        {"719.9 s with a breakpoint", 719.9, false, true, true, true, std::nullopt},
        {"1000 s without a breakpoint", 1000, false, true, false, true, std::nullopt},
        {"not a number", nan, false, true, true, true, std::nullopt},
    };
    for (const Case& c : cases) {
        WorkSessionTriggerContext context;
        context.inactiveDuration = c.inactive;
        context.isFirstSessionOfDay = c.first;
        context.hasOpenWorkItems = c.open;
        context.hasStrongBreakpoint = c.breakpoint;
        context.hasMeaningfulStateChange = c.meaningful;
        const auto decision = AmbrelTriggerPolicy::decision(context);
        ASSERT_EQ(decision.has_value(), c.expected.has_value()) << c.name;
        if (decision) {
            EXPECT_EQ(decision->scope, *c.expected) << c.name;
        }
    }
}

TEST(SessionTrigger, ScopesAndPresentationModes) {
    EXPECT_STREQ(rawValue(Scope::workdayStart), "workday_start");
    EXPECT_STREQ(rawValue(Scope::breakpointResume), "breakpoint_resume");
    EXPECT_EQ(WorkSessionSuggestionScopeFromRaw("long_resume"), Scope::longResume);
    EXPECT_FALSE(WorkSessionSuggestionScopeFromRaw("progress_risk"));
    EXPECT_THROW(decodeJSON<Scope>("\"next_step\""), DecodingError);
    for (Scope scope : {Scope::workdayStart, Scope::longResume, Scope::breakpointResume}) {
        EXPECT_STREQ(rawValue(suggestionKind(scope)), rawValue(scope));
    }
    EXPECT_EQ(WorkSessionSuggestionPresentationPolicy::mode(Scope::breakpointResume, 2), Mode::singleCard);
    EXPECT_EQ(WorkSessionSuggestionPresentationPolicy::mode(Scope::workdayStart, 1), Mode::singleCard);
    EXPECT_EQ(WorkSessionSuggestionPresentationPolicy::mode(Scope::workdayStart, 2), Mode::returnBriefing);
    EXPECT_EQ(WorkSessionSuggestionPresentationPolicy::mode(Scope::longResume, 3), Mode::returnBriefing);
}

TEST(SessionTrigger, IdleToActiveTransitions) {
    struct Case {
        std::vector<double> samples;
        std::vector<std::optional<double>> reported;
    };
    const std::vector<Case> cases{
        {{800, 5}, {std::nullopt, 800}},
        {{800, 30, 5}, {std::nullopt, std::nullopt, std::nullopt}},
        {{5}, {std::nullopt}},
        {{720, 20, 900, 0}, {std::nullopt, 720, std::nullopt, 900}},
        {{719, 0}, {std::nullopt, std::nullopt}},
    };
    for (const Case& c : cases) {
        WorkSessionActivityTransitionTracker tracker(720, 20);
        for (size_t i = 0; i < c.samples.size(); ++i) {
            EXPECT_EQ(tracker.observe(c.samples[i]), c.reported[i]) << i;
        }
    }
}

// The month grid of the date popover: cells Monday first, which days can be
// chosen or are highlighted, the dots, and where the arrows stop.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "PeriodHistoryFixture.h"
#include "QuenbyApp/period/AmbrelPeriodPresentation.h"
#include "QuenbyApp/period/WorkCalendarMonth.h"

using namespace quenby;
using namespace quenby::app;
using namespace quenby::app::periodtest;

namespace {

// The days of the month for which `pick` holds, as ranges: "1-7,20".
std::string days(const WorkCalendarMonth& month, const std::function<bool(const WorkCalendarDay&)>& pick) {
    std::string out;
    for (size_t i = 0; i < month.days.size(); ++i) {
        if (!pick(month.days[i])) continue;
        size_t j = i;
        while (j + 1 < month.days.size() && pick(month.days[j + 1])) ++j;
        if (!out.empty()) out += ",";
        out += std::to_string(month.days[i].day);
        if (j > i) out += "-" + std::to_string(month.days[j].day);
        i = j;
    }
    return out;
}

WorkCalendarInput march7(const std::string& zone) {
    WorkCalendarInput input;
    input.todayKey = "2025-03-07";
    input.minDate = "2025-02-09";
    input.selectedDate = "2025-03-07";
    input.timeZoneID = zone;
    const std::set<std::string> withEvents = {"2025-02-03", "2025-03-02", "2025-03-20"};
    input.hasEvents = [withEvents](const std::string& key) { return withEvents.count(key) > 0; };
    input.label = [](const std::string& key) { return "L" + key; };
    return input;
}

TEST(PeriodCalendarGridTest, MonthsMondayFirst) {
    struct Case {
        const char* displayed;
        int blanks;
        size_t cells;
        const char* title;
    };
    const Case cases[] = {
        {"2025-03-01", 5, 31, "2025 年 3 月"},  // starts on a Saturday
        {"2025-06-01", 6, 30, "2025 年 6 月"},  // on a Sunday
        {"2025-09-01", 0, 30, "2025 年 9 月"},  // on a Monday
        {"2024-02-01", 3, 29, "2024 年 2 月"},  // a leap February, from Thursday
        {"2025-02-01", 5, 28, "2025 年 2 月"},
        {"2025-12-01", 0, 31, "2025 年 12 月"},
        {"2025-13-01", 0, 0, ""},  // no such month: no cells rather than a wrong grid
    };
    for (const std::string zone : kZones) {
        for (const Case& c : cases) {
            SCOPED_TRACE(zone + " " + c.displayed);
            const WorkCalendarMonth month = workCalendar::month(c.displayed, march7(zone));
            if (c.cells == 0) {
                EXPECT_TRUE(month.days.empty());
                continue;
            }
            EXPECT_EQ(month.blanks, c.blanks);
            EXPECT_EQ(month.title, c.title);
            ASSERT_EQ(month.days.size(), c.cells);
            EXPECT_EQ(month.days.front().key, c.displayed);
            EXPECT_EQ(month.days.back().key.substr(0, 8), std::string(c.displayed).substr(0, 8));
            EXPECT_EQ(month.days.back().day, static_cast<int>(c.cells));
        }
    }
    EXPECT_EQ(workCalendar::weekdayHeadings.front(), std::string("一"));
    EXPECT_EQ(workCalendar::weekdayHeadings.back(), std::string("日"));
}

TEST(PeriodCalendarGridTest, EnabledDaysSelectionDotsAndArrows) {
    struct Case {
        const char* name;
        const char* displayed;
        bool week;
        const char* enabled;
        const char* selected;
        const char* dots;
        bool back;
        bool forward;
    };
    const Case cases[] = {
        {"today's month", "2025-03-01", false, "1-7", "7", "2,20", true, false},
        {"the week of 3 to 9 March, past today too", "2025-03-01", true, "1-7", "3-9", "2,20", true, false},
        {"minDate's month", "2025-02-01", false, "9-28", "", "3", false, true},
        {"before minDate's month", "2025-01-01", false, "", "", "", false, true},
        {"after today's month", "2025-04-01", false, "", "", "", true, false},
    };
    for (const std::string zone : kZones) {
        for (const Case& c : cases) {
            SCOPED_TRACE(zone + ": " + c.name);
            WorkCalendarInput input = march7(zone);
            input.week = c.week;
            input.start = "2025-03-03";
            input.end = "2025-03-09";
            const WorkCalendarMonth month = workCalendar::month(c.displayed, input);
            EXPECT_EQ(days(month, [](const WorkCalendarDay& d) { return d.enabled; }), c.enabled);
            EXPECT_EQ(days(month, [](const WorkCalendarDay& d) { return d.selected; }), c.selected);
            EXPECT_EQ(days(month, [](const WorkCalendarDay& d) { return d.dot; }), c.dots);
            EXPECT_EQ(month.canGoBack, c.back);
            EXPECT_EQ(month.canGoForward, c.forward);
        }
    }
}

TEST(PeriodCalendarGridTest, DisplayedMonthAndMoves) {
    EXPECT_EQ(workCalendar::displayedMonth("", "2025-03-07"), "2025-03-01");
    EXPECT_EQ(workCalendar::displayedMonth("2024-12-01", "2025-03-07"), "2024-12-01");
    struct Case {
        const char* from;
        int months;
        const char* to;
    };
    const Case cases[] = {
        {"2025-03-01", -1, "2025-02-01"}, {"2025-01-01", -1, "2024-12-01"},  {"2024-12-01", 1, "2025-01-01"},
        {"2025-03-01", 13, "2026-04-01"}, {"2025-03-01", -15, "2023-12-01"}, {"2025-03-01", 0, "2025-03-01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " " + std::to_string(c.months));
        EXPECT_EQ(workCalendar::move(c.from, c.months), c.to);
    }
}

// The grid read from the review itself: today is the logical day, so before
// 04:00 the calendar date is not yet selectable.
TEST(PeriodCalendarGridTest, ReadFromThePresentation) {
    struct Case {
        int hour;  // on 8 March
        const char* enabledInMarch;
    };
    const Case cases[] = {{0, "1-7"}, {2, "1-7"}, {3, "1-7"}, {4, "1-8"}, {12, "1-8"}};
    for (const std::string zone : kZones) {
        HistoryBuilder builder(zone, local("2025-02-20", 9, 0, 0, zone));
        builder.at("2025-03-05", 10, 0, Kind::created, "a");
        for (const Case& c : cases) {
            SCOPED_TRACE(zone + " " + std::to_string(c.hour));
            AmbrelPeriodPresentation period(builder.data(local("2025-03-08", c.hour, 0, 0, zone)));
            const WorkCalendarInput input = workCalendar::input(period);
            const std::string displayed = workCalendar::displayedMonth("", period.selectedDate());
            EXPECT_EQ(displayed, "2025-03-01");
            const WorkCalendarMonth month = workCalendar::month(displayed, input);
            EXPECT_EQ(days(month, [](const WorkCalendarDay& d) { return d.enabled; }), c.enabledInMarch);
            EXPECT_EQ(days(month, [](const WorkCalendarDay& d) { return d.dot; }), "5");
            EXPECT_EQ(month.days[6].accessibleName, "选择 3月7日");
            EXPECT_FALSE(month.canGoForward);
        }
    }
}

}  // namespace

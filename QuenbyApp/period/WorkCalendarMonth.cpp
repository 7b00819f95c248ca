#include "QuenbyApp/period/WorkCalendarMonth.h"

#include <cstdio>

#include "QuenbyApp/period/AmbrelPeriodPresentation.h"
#include "QuenbyApp/period/WorkHomeCalendar.h"

namespace quenby::app::workCalendar {

namespace {

struct YearMonth {
    int year = 0;
    int month = 0;  // 1 ... 12
};

// The year and month of a key; month 0 when it has none.
YearMonth yearMonth(const std::string& key) {
    YearMonth result;
    if (std::sscanf(key.c_str(), "%d-%d", &result.year, &result.month) != 2 || result.month < 1 || result.month > 12) {
        return {};
    }
    return result;
}

std::string firstOf(YearMonth ym) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-01", ym.year, ym.month);
    return text;
}

int daysIn(YearMonth ym) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (ym.year % 4 == 0 && ym.year % 100 != 0) || ym.year % 400 == 0;
    return ym.month == 2 && leap ? 29 : days[ym.month - 1];
}

std::string monthPrefix(const std::string& key) {
    return key.substr(0, 7);
}

}  // namespace

std::string displayedMonth(const std::string& month, const std::string& selectedDate) {
    return month.empty() ? monthPrefix(selectedDate) + "-01" : month;
}

std::vector<std::string> monthDays(const std::string& displayed, const std::string& timeZoneID) {
    const YearMonth ym = yearMonth(displayed);
    if (ym.month == 0) return {};
    const std::string first = firstOf(ym);
    std::vector<std::string> days;
    const int count = daysIn(ym);
    days.reserve(count);
    for (int i = 0; i < count; ++i) days.push_back(WorkHomeCalendar::add(first, i, timeZoneID));
    return days;
}

int blanks(const std::string& displayed, const std::string& timeZoneID) {
    const int weekday = WorkHomeCalendar::weekday(displayed, timeZoneID);  // 1 Sunday ... 7 Saturday
    return weekday == 0 ? 0 : (weekday + 5) % 7;
}

std::string title(const std::string& displayed) {
    const YearMonth ym = yearMonth(displayed);
    return std::to_string(ym.year) + " 年 " + std::to_string(ym.month) + " 月";
}

// A first of the month moves by whole months the same way in every zone.
std::string move(const std::string& displayed, int months) {
    YearMonth ym = yearMonth(displayed);
    if (ym.month == 0) return displayed;
    const int index = ym.year * 12 + (ym.month - 1) + months;
    ym.year = index / 12;
    ym.month = index % 12 + 1;
    return firstOf(ym);
}

WorkCalendarMonth month(const std::string& displayed, const WorkCalendarInput& input) {
    WorkCalendarMonth result;
    result.title = title(displayed);
    result.blanks = blanks(displayed, input.timeZoneID);
    const std::string shown = monthPrefix(displayed);
    result.canGoBack = shown > monthPrefix(input.minDate);
    result.canGoForward = shown < monthPrefix(input.todayKey);
    for (const std::string& key : monthDays(displayed, input.timeZoneID)) {
        WorkCalendarDay day;
        day.key = key;
        day.day = std::stoi(key.substr(8));
        day.enabled = key >= input.minDate && key <= input.todayKey;
        day.selected = input.week ? (input.start <= key && key <= input.end) : key == input.selectedDate;
        day.dot = input.hasEvents && input.hasEvents(key);
        day.accessibleName = "选择 " + (input.label ? input.label(key) : key);
        result.days.push_back(std::move(day));
    }
    return result;
}

WorkCalendarInput input(const AmbrelPeriodPresentation& period) {
    WorkCalendarInput result;
    result.todayKey = period.data().todayKey();
    result.minDate = period.data().minDate();
    result.selectedDate = period.selectedDate();
    result.week = period.mode() == AmbrelPeriodPresentation::Mode::week;
    result.start = period.start();
    result.end = period.end();
    result.timeZoneID = period.data().timeZoneID;
    result.hasEvents = [&period](const std::string& key) { return !period.events(key, key).empty(); };
    result.label = [&period](const std::string& key) { return period.label(key); };
    return result;
}

}  // namespace quenby::app::workCalendar

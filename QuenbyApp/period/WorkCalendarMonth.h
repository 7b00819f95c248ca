#pragma once

// The month grid of the review's date popover as values: which month shows,
// its cells Monday first, which days can be chosen or are highlighted, and
// where the arrows may go. Months are named by the key of their first day
// ("2025-03-01"). Pure; the widget only paints what these give.

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace quenby::app {

class AmbrelPeriodPresentation;

struct WorkCalendarDay {
    std::string key;
    int day = 0;                 // of the month
    bool enabled = false;        // within minDate ... today
    bool selected = false;       // the selected day, or any day of the selected week
    bool dot = false;            // saved history on that day
    std::string accessibleName;  // "选择 3月7日"
};

struct WorkCalendarMonth {
    std::string title;  // "2025 年 3 月"
    int blanks = 0;     // empty cells before the 1st
    std::vector<WorkCalendarDay> days;
    bool canGoBack = false;
    bool canGoForward = false;
};

// What the grid is drawn from besides the month.
struct WorkCalendarInput {
    std::string todayKey;  // of the logical day
    std::string minDate;
    std::string selectedDate;
    bool week = false;
    std::string start;  // the selected week, in week mode
    std::string end;
    std::string timeZoneID;
    std::function<bool(const std::string&)> hasEvents;
    std::function<std::string(const std::string&)> label;  // "3月7日"
};

namespace workCalendar {

inline constexpr std::array<const char*, 7> weekdayHeadings = {"一", "二", "三", "四", "五", "六", "日"};
inline constexpr const char* footnote = "有小点的日期包含记录";

// `month` when set, else the month of `selectedDate`.
std::string displayedMonth(const std::string& month, const std::string& selectedDate);
// Every day of the month `displayed` names, in order.
std::vector<std::string> monthDays(const std::string& displayed, const std::string& timeZoneID);
// Cells before the 1st so that columns start on Monday.
int blanks(const std::string& displayed, const std::string& timeZoneID);
std::string title(const std::string& displayed);
// The first of the month `months` calendar months from `displayed`.
std::string move(const std::string& displayed, int months);

WorkCalendarMonth month(const std::string& displayed, const WorkCalendarInput& input);
// The input read from the presentation.
WorkCalendarInput input(const AmbrelPeriodPresentation& period);

}  // namespace workCalendar

}  // namespace quenby::app

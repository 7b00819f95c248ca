#include "QuenbyCore/activework/organization/ActiveWorkCalendar.h"

#include <algorithm>
#include <array>

#include "QuenbyCore/foundation/LocalTimeZone.h"

namespace quenby {
namespace {

// The year the holiday table covers, and the zones it is stated for.
constexpr int tableYear = 2026;
constexpr std::array<std::string_view, 3> tableZones{"Asia/Shanghai", "Asia/Chongqing", "Asia/Harbin"};

// Month * 100 + day. Make-up working days are weekend days that are worked.
constexpr std::array<int, 6> makeUpWorkdays{104, 214, 228, 509, 920, 1010};
struct HolidayRange {
    int first;
    int last;
};
constexpr std::array<HolidayRange, 7> holidays{
    {{101, 103}, {215, 223}, {404, 406}, {501, 505}, {619, 621}, {925, 927}, {1001, 1007}}};

bool isWeekend(int weekday) {
    return weekday == 1 || weekday == 7;
}

}  // namespace

CalendarDay ActiveWorkCalendar::day(Timestamp time, const std::string& timeZoneID) {
    if (auto d = LocalCalendar::day(time, timeZoneID)) return *d;
    return LocalCalendar::day(time, "UTC").value_or(CalendarDay{});
}

bool ActiveWorkCalendar::isWorkday(Timestamp time, const std::string& timeZoneID) {
    const CalendarDay d = day(time, timeZoneID);
    // Aliases ("PRC", a link the system was set up with) name the table's zones too.
    const std::string zone = LocalTimeZone::canonical(timeZoneID.empty() ? LocalTimeZone::current() : timeZoneID);
    const bool covered =
        d.year == tableYear && std::find(tableZones.begin(), tableZones.end(), zone) != tableZones.end();
    if (covered) {
        const int key = d.month * 100 + d.day;
        if (std::find(makeUpWorkdays.begin(), makeUpWorkdays.end(), key) != makeUpWorkdays.end()) return true;
        for (const HolidayRange& range : holidays) {
            if (key >= range.first && key <= range.last) return false;
        }
    }
    // Outside the table: Monday to Friday, so that usage keeps growing after its year.
    return !isWeekend(d.weekday);
}

}  // namespace quenby

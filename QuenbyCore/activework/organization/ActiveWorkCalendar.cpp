#include "QuenbyCore/activework/organization/ActiveWorkCalendar.h"

#include <unicode/ucal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "QuenbyCore/foundation/LocalTimeZone.h"

namespace quenby {
namespace {

struct WorkdayCalendarCloser {
    void operator()(UCalendar* c) const { ucal_close(c); }
};
using WorkdayCalendarHandle = std::unique_ptr<UCalendar, WorkdayCalendarCloser>;

WorkdayCalendarHandle openCalendar(const std::string& timeZoneID) {
    UErrorCode status = U_ZERO_ERROR;
    const std::u16string zone(timeZoneID.begin(), timeZoneID.end());
    WorkdayCalendarHandle calendar(
        ucal_open(timeZoneID.empty() ? nullptr : reinterpret_cast<const UChar*>(zone.c_str()),
                  timeZoneID.empty() ? 0 : static_cast<int32_t>(zone.size()), "en_US@calendar=gregorian",
                  UCAL_GREGORIAN, &status));
    if (U_FAILURE(status)) return nullptr;
    return calendar;
}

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

ActiveWorkCalendarDay ActiveWorkCalendar::day(Timestamp time, const std::string& timeZoneID) {
    WorkdayCalendarHandle calendar = openCalendar(timeZoneID);
    if (!calendar) calendar = openCalendar("UTC");
    UErrorCode status = U_ZERO_ERROR;
    ucal_setMillis(calendar.get(), static_cast<UDate>(std::floor(time.microseconds() / 1000.0)), &status);
    ActiveWorkCalendarDay d;
    d.year = ucal_get(calendar.get(), UCAL_EXTENDED_YEAR, &status);
    d.month = ucal_get(calendar.get(), UCAL_MONTH, &status) + 1;
    d.day = ucal_get(calendar.get(), UCAL_DATE, &status);
    d.weekday = ucal_get(calendar.get(), UCAL_DAY_OF_WEEK, &status);
    return d;
}

std::string ActiveWorkCalendar::resolvedZone(const std::string& timeZoneID) {
    if (!timeZoneID.empty()) return timeZoneID;
    WorkdayCalendarHandle calendar = openCalendar({});
    if (!calendar) return {};
    UErrorCode status = U_ZERO_ERROR;
    std::array<UChar, 128> buffer{};
    const int32_t length = ucal_getTimeZoneID(calendar.get(), buffer.data(), buffer.size(), &status);
    if (U_FAILURE(status)) return {};
    std::string zone;
    for (int32_t i = 0; i < length; ++i) zone.push_back(static_cast<char>(buffer[i]));
    return zone;
}

bool ActiveWorkCalendar::isWorkday(Timestamp time, const std::string& timeZoneID) {
    const ActiveWorkCalendarDay d = day(time, timeZoneID);
    // Aliases ("PRC", a link the system was set up with) name the table's zones too.
    const std::string zone = LocalTimeZone::canonical(resolvedZone(timeZoneID));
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

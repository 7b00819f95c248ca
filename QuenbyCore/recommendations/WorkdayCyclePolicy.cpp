#include "QuenbyCore/recommendations/WorkdayCyclePolicy.h"

#include <unicode/ucal.h>

#include <algorithm>
#include <memory>

namespace quenby {
namespace {

struct CalendarCloser {
    void operator()(UCalendar* c) const { ucal_close(c); }
};

}  // namespace

Timestamp WorkdayCyclePolicy::logicalDayStart(Timestamp date, const std::string& timeZoneID) {
    UErrorCode status = U_ZERO_ERROR;
    const std::u16string zone(timeZoneID.begin(), timeZoneID.end());
    std::unique_ptr<UCalendar, CalendarCloser> calendar(
        ucal_open(zone.empty() ? nullptr : reinterpret_cast<const UChar*>(zone.c_str()),
                  static_cast<int32_t>(zone.size()), "en_US@calendar=gregorian", UCAL_GREGORIAN, &status));
    const auto fallback = [&] {
        const Timestamp shifted = date.addingSeconds(-minimumResetInactivity);
        return Timestamp::fromWholeUnixSeconds(unixDayNumber(shifted) * 86400);
    };
    if (U_FAILURE(status) || !calendar) return fallback();
    // By the wall clock, not by elapsed hours: on a day with 23 or 25 hours
    // "four hours earlier" would move the boundary off 04:00.
    ucal_setMillis(calendar.get(), static_cast<UDate>(date.microseconds() / 1000), &status);
    const int32_t hour = ucal_get(calendar.get(), UCAL_HOUR_OF_DAY, &status);
    if (U_FAILURE(status)) return fallback();
    if (hour < logicalDayBoundaryHour) ucal_add(calendar.get(), UCAL_DATE, -1, &status);
    ucal_set(calendar.get(), UCAL_HOUR_OF_DAY, 0);
    ucal_set(calendar.get(), UCAL_MINUTE, 0);
    ucal_set(calendar.get(), UCAL_SECOND, 0);
    ucal_set(calendar.get(), UCAL_MILLISECOND, 0);
    // A midnight the zone skips resolves to the first moment of that day.
    const UDate start = ucal_getMillis(calendar.get(), &status);
    if (U_FAILURE(status)) return fallback();
    return Timestamp::fromMicroseconds(static_cast<int64_t>(start) * 1000);
}

bool WorkdayCyclePolicy::shouldStartNewWorkday(Timestamp now, std::optional<Timestamp> previousActivityAt,
                                               double observedInactiveDuration,
                                               std::optional<Timestamp> lastWorkdayStart,
                                               const std::string& timeZoneID) {
    if (!previousActivityAt || now < *previousActivityAt) return false;
    const double observed = observedInactiveDuration > 0 ? observedInactiveDuration : 0;
    if (std::max(now.secondsSince(*previousActivityAt), observed) < minimumResetInactivity) return false;
    const Timestamp today = logicalDayStart(now, timeZoneID);
    if (!(logicalDayStart(*previousActivityAt, timeZoneID) < today)) return false;
    if (!lastWorkdayStart) return true;
    return logicalDayStart(*lastWorkdayStart, timeZoneID) != today;
}

}  // namespace quenby

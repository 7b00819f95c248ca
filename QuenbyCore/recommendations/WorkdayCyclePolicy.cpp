#include "QuenbyCore/recommendations/WorkdayCyclePolicy.h"

#include <algorithm>

#include "QuenbyCore/foundation/LocalCalendar.h"

namespace quenby {

Timestamp WorkdayCyclePolicy::logicalDayStart(Timestamp date, const std::string& timeZoneID) {
    // The day before when the wall clock has not reached the boundary yet.
    const std::optional<int> hour = LocalCalendar::hour(date, timeZoneID);
    std::optional<Timestamp> start;
    if (hour) start = LocalCalendar::startOfDay(date, timeZoneID, *hour < logicalDayBoundaryHour ? 1 : 0);
    if (start) return *start;
    const Timestamp shifted = date.addingSeconds(-minimumResetInactivity);
    return Timestamp::fromWholeUnixSeconds(unixDayNumber(shifted) * 86400);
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

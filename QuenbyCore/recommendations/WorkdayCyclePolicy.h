#pragma once

// The logical workday, which runs from 04:00 to 04:00 local time, and whether
// a return to the desktop starts a new one. Days are wall-clock days of the
// given time zone, so the boundary stays at 04:00 on the days a zone changes
// its offset. Pure; thread-safe; never fails.

#include <optional>
#include <string>

#include "QuenbyCore/foundation/Timestamp.h"

namespace quenby {

struct WorkdayCyclePolicy {
    static constexpr int logicalDayBoundaryHour = 4;
    static constexpr double minimumResetInactivity = 14400;

    // The local midnight that begins the calendar day of the logical day
    // holding `date`. `timeZoneID` is an Olson identifier; empty means the
    // user's current zone; an unknown one falls back to UTC.
    static Timestamp logicalDayStart(Timestamp date, const std::string& timeZoneID);
    static bool shouldStartNewWorkday(Timestamp now, std::optional<Timestamp> previousActivityAt,
                                      double observedInactiveDuration, std::optional<Timestamp> lastWorkdayStart,
                                      const std::string& timeZoneID);
};

}  // namespace quenby

#pragma once

// Whether a day is a working day: the mainland China holiday table of 2026
// (holidays and make-up working days) in its three time zones and their
// aliases, and Monday to Friday for every date or zone the table does not
// cover. The current zone is the one LocalTimeZone follows. Thread-safe.

#include <string>

#include "QuenbyCore/foundation/LocalCalendar.h"
#include "QuenbyCore/foundation/Timestamp.h"

namespace quenby {

struct ActiveWorkCalendar {
    // The Gregorian day of `time` in `timeZoneID` (empty: the user's current
    // zone; an unknown identifier counts as UTC).
    static CalendarDay day(Timestamp time, const std::string& timeZoneID);
    static bool isWorkday(Timestamp time, const std::string& timeZoneID);
};

}  // namespace quenby

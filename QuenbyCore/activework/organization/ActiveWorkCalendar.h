#pragma once

// Whether a day is a working day: the mainland China holiday table of 2026
// (holidays and make-up working days) in its three time zones and their
// aliases, and Monday to Friday for every date or zone the table does not
// cover. The current zone is the one LocalTimeZone follows. Thread-safe.

#include <string>

#include "QuenbyCore/foundation/Timestamp.h"

namespace quenby {

struct ActiveWorkCalendarDay {
    int year = 0;
    int month = 0;  // 1-12
    int day = 0;
    int weekday = 0;  // 1 Sunday .. 7 Saturday

    friend bool operator==(const ActiveWorkCalendarDay&, const ActiveWorkCalendarDay&) = default;
};

struct ActiveWorkCalendar {
    // The Gregorian day of `time` in `timeZoneID` (empty: the user's current
    // zone; an unknown identifier counts as UTC).
    static ActiveWorkCalendarDay day(Timestamp time, const std::string& timeZoneID);
    // The identifier of the zone `timeZoneID` resolves to ("" -> the current one).
    static std::string resolvedZone(const std::string& timeZoneID);
    static bool isWorkday(Timestamp time, const std::string& timeZoneID);
};

}  // namespace quenby

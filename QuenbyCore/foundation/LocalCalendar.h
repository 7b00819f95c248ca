#pragma once

// Gregorian calendar days and hours of a time zone: the one wrapper of ICU's
// calendar for the local-day rules (the 04:00 workday, usage days, the
// holiday table, "today" and "yesterday"). `timeZoneID` is an IANA identifier;
// empty means the zone LocalTimeZone follows; one ICU does not know counts as
// UTC. Each answer is empty only when ICU cannot open a calendar at all.
// Thread-safe: each thread keeps its own calendars.

#include <optional>
#include <string>

#include "QuenbyCore/foundation/Timestamp.h"

namespace quenby {

struct CalendarDay {
    int year = 0;
    int month = 0;  // 1-12
    int day = 0;
    int weekday = 0;  // 1 Sunday .. 7 Saturday

    friend bool operator==(const CalendarDay&, const CalendarDay&) = default;
};

struct LocalCalendar {
    // The calendar day holding `at`.
    static std::optional<CalendarDay> day(Timestamp at, const std::string& timeZoneID);
    // The hour of the day (0-23) on the wall clock at `at`.
    static std::optional<int> hour(Timestamp at, const std::string& timeZoneID);
    // The minute of the hour (0-59) on the wall clock at `at`.
    static std::optional<int> minute(Timestamp at, const std::string& timeZoneID);
    // The local midnight that begins the day `daysBefore` calendar days before
    // the day of `at`. A midnight the zone skips resolves to the first moment
    // of that day.
    static std::optional<Timestamp> startOfDay(Timestamp at, const std::string& timeZoneID, int daysBefore = 0);
    // The moment `hour`:00:00 on the wall clock of the given day. Empty when
    // the day does not exist (30 February, month 13) or the hour is outside
    // 0-23; an hour the zone skips resolves to the moment after the jump.
    static std::optional<Timestamp> moment(int year, int month, int day, int hour, const std::string& timeZoneID);
    // `at` moved by `days` calendar days on the wall clock (the same local
    // time of day, whatever the length of the days in between).
    static std::optional<Timestamp> addingDays(Timestamp at, int days, const std::string& timeZoneID);
};

}  // namespace quenby

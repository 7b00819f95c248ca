#pragma once

// The date rules of reading the suite's calendars and tasks: the window a
// sync covers and the suite's timestamp and event-time values. Zones are IANA
// identifiers looked up in the system's zone database. Pure functions, safe
// from any thread.

#include <optional>
#include <string>

#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/Timestamp.h"

namespace quenby {

struct TidewellSyncWindow {
    Timestamp start;  // midnight of the day before today
    Timestamp end;    // midnight 14 days after today
};

// The window around the day holding `now` in `timeZone`, by calendar days,
// so a daylight-saving change inside it does not move a midnight. None when
// the zone is unknown.
std::optional<TidewellSyncWindow> tidewellSyncWindow(Timestamp now, const std::string& timeZone);

// A suite timestamp: a JSON number, or a string read whole as a decimal in
// the C locale that does not begin with white space or NUL. It must be finite
// and above 0; `milliseconds` divides it by 1,000. None otherwise, and for
// instants past the year 9999, which no stored date can hold.
std::optional<Timestamp> tidewellTimestamp(const Json& value, bool milliseconds);

// An event's start or end object: its `timestamp` in seconds, else its `date`
// ("yyyy-MM-dd") at midnight in the zone its `timezone` names when known, else
// in `userTimeZone`. None when neither gives an instant.
std::optional<Timestamp> tidewellEventDate(const Json& time, const std::string& userTimeZone);

}  // namespace quenby

#pragma once

// The date rules of reading the suite's calendars and tasks: the window a
// sync covers and the suite's timestamp and event-time values. Zones are IANA
// identifiers looked up in the system's zone database. Pure functions, safe
// from any thread.

#include <optional>
#include <string>

#include "QuenbyCore/connectors/ConnectorState.h"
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
// in `userTimeZone`. None when neither gives an instant, or gives one the
// state file cannot write (before the year 1 or after 9999 in UTC).
std::optional<Timestamp> tidewellEventDate(const Json& time, const std::string& userTimeZone);

// One item of a calendar's event instances as a record of `calendar`. Throws
// ConnectorError::invalidResponse for an item without an identifier, status
// or readable start and end.
ConnectorRecord tidewellEventRecord(const Json& item, const ConnectorAccount& account,
                                    const ConnectorCalendar& calendar, const std::string& userTimeZone);
// One item of the user's task list; none for a task completed before
// `oldestCompletion`. Throws ConnectorError::invalidResponse for an item
// without its identifier.
std::optional<ConnectorRecord> tidewellTaskRecord(const Json& item, const ConnectorAccount& account,
                                                  Timestamp oldestCompletion);

}  // namespace quenby

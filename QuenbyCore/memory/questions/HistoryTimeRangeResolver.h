#pragma once

// The period a history question is about, from its keywords: yesterday, today,
// the last 24 hours, else the last seven days. Days are calendar days in the
// given time zone. Pure; thread-safe; never throws.

#include <string>
#include <string_view>

#include "QuenbyCore/foundation/Timestamp.h"

namespace quenby {

struct HistoryTimeRange {
    Timestamp startedAt;
    Timestamp endedAt;
    friend bool operator==(const HistoryTimeRange&, const HistoryTimeRange&) = default;
};

struct HistoryTimeRangeResolver {
    // `timeZoneID` is an Olson identifier ("Asia/Shanghai"); empty means the
    // user's current zone. An unknown identifier falls back to UTC.
    static HistoryTimeRange resolve(std::string_view question, Timestamp now, const std::string& timeZoneID = {});
    // The start of the calendar day `daysBack` days before the day of `now`.
    static Timestamp startOfDay(Timestamp now, int daysBack, const std::string& timeZoneID = {});
};

}  // namespace quenby

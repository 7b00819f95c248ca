#pragma once

// Day keys ("2025-03-07") of the day and week review and the one calendar
// behind them: Gregorian, weeks from Monday, in the time zone the caller
// passes (the review's input carries it). Keys compare as plain strings, which
// orders them by date. Pure; thread-safe; never throws.

#include <string>

#include "QuenbyCore/foundation/Timestamp.h"

namespace quenby::app {

struct WorkHomeCalendar {
    // 0001-01-01T00:00:00Z: what a malformed key reads as.
    static Timestamp distantPast();
    static constexpr const char* distantPastKey = "0001-01-01";

    // The key of the calendar day holding `at` (not the logical day).
    static std::string key(Timestamp at, const std::string& timeZoneID);
    // The key of the 04:00-to-04:00 day holding `at`.
    static std::string logicalDayKey(Timestamp at, const std::string& timeZoneID);
    // `hour`:00 on the day `key` names; the distant past when the key is not
    // three numbers separated by "-" or names no real day.
    static Timestamp date(const std::string& key, int hour, const std::string& timeZoneID);
    // The key `days` calendar days after (negative: before) `key`; the
    // distant past's key for a malformed one.
    static std::string add(const std::string& key, int days, const std::string& timeZoneID);
    // 1 Sunday .. 7 Saturday of the day `key` names; 0 for a malformed key.
    static int weekday(const std::string& key, const std::string& timeZoneID);
};

}  // namespace quenby::app

#include "QuenbyCore/memory/questions/HistoryPeriodResolver.h"

#include <unicode/ucal.h>

#include <cmath>
#include <memory>
#include <vector>

#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby {
namespace {

struct CalendarCloser {
    void operator()(UCalendar* c) const { ucal_close(c); }
};

using text::containsAny;

}  // namespace

Timestamp HistoryTimeRangeResolver::startOfDay(Timestamp now, int daysBack, const std::string& timeZoneID) {
    UErrorCode status = U_ZERO_ERROR;
    std::u16string zone(timeZoneID.begin(), timeZoneID.end());
    std::unique_ptr<UCalendar, CalendarCloser> calendar(
        ucal_open(timeZoneID.empty() ? nullptr : reinterpret_cast<const UChar*>(zone.c_str()),
                  timeZoneID.empty() ? 0 : static_cast<int32_t>(zone.size()), "en_US@calendar=gregorian",
                  UCAL_GREGORIAN, &status));
    if (U_FAILURE(status) || !calendar) {
        const int64_t day = static_cast<int64_t>(std::floor(now.unixSeconds() / 86400.0)) - daysBack;
        return Timestamp::fromWholeUnixSeconds(day * 86400);
    }
    const auto milliseconds = static_cast<UDate>(now.microseconds() / 1000);
    ucal_setMillis(calendar.get(), milliseconds, &status);
    ucal_set(calendar.get(), UCAL_HOUR_OF_DAY, 0);
    ucal_set(calendar.get(), UCAL_MINUTE, 0);
    ucal_set(calendar.get(), UCAL_SECOND, 0);
    ucal_set(calendar.get(), UCAL_MILLISECOND, 0);
    if (daysBack) ucal_add(calendar.get(), UCAL_DATE, -daysBack, &status);
    const UDate start = ucal_getMillis(calendar.get(), &status);
    return Timestamp::fromMicroseconds(static_cast<int64_t>(start) * 1000);
}

HistoryTimeRange HistoryTimeRangeResolver::resolve(std::string_view question, Timestamp now,
                                                   const std::string& timeZoneID) {
    const std::string lower = text::lowercased(question);
    if (containsAny(lower, {"昨天", "yesterday"}))
        return {startOfDay(now, 1, timeZoneID), startOfDay(now, 0, timeZoneID)};
    if (containsAny(lower, {"今天", "today"})) return {startOfDay(now, 0, timeZoneID), now};
    if (containsAny(lower, {"24小时", "24 hours"})) return {Timestamp::fromMicroseconds(now.microseconds() - 86400LL * 1000000), now};
    return {Timestamp::fromMicroseconds(now.microseconds() - 604800LL * 1000000), now};
}

}  // namespace quenby

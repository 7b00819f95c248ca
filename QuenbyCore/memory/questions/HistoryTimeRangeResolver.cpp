#include "QuenbyCore/memory/questions/HistoryTimeRangeResolver.h"

#include <cmath>
#include <vector>

#include "QuenbyCore/foundation/LocalCalendar.h"
#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby {
namespace {

using text::containsAny;

}  // namespace

Timestamp HistoryTimeRangeResolver::startOfDay(Timestamp now, int daysBack, const std::string& timeZoneID) {
    if (auto start = LocalCalendar::startOfDay(now, timeZoneID, daysBack)) return *start;
    const int64_t day = static_cast<int64_t>(std::floor(now.unixSeconds() / 86400.0)) - daysBack;
    return Timestamp::fromWholeUnixSeconds(day * 86400);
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

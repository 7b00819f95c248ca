#include "QuenbyCore/activework/organization/ActiveWorkEffectiveUsage.h"

#include <algorithm>

#include "QuenbyCore/activework/organization/ActiveWorkCalendar.h"

namespace quenby {

void ActiveWorkEffectiveUsage::sample(Timestamp at, std::optional<Timestamp> lastInputAt, bool available,
                                      const std::string& timeZoneID) {
    const bool counts = available && lastInputAt && !(at < *lastInputAt) &&
                        at.secondsSince(*lastInputAt) <= inputWindowSeconds &&
                        ActiveWorkCalendar::isWorkday(at, timeZoneID);
    if (!counts) {
        lastSampleAt.reset();
        return;
    }
    if (!lastSampleAt) {
        lastSampleAt = at;
        return;
    }
    const Timestamp previous = *lastSampleAt;
    const bool chained = at > previous && at.secondsSince(previous) <= sampleGapSeconds &&
                         ActiveWorkCalendar::day(previous, timeZoneID) == ActiveWorkCalendar::day(at, timeZoneID);
    if (chained) {
        const Timestamp lastEnd = intervals.empty() ? Timestamp::fromMicroseconds(INT64_MIN) : intervals.back().end;
        // A clock set back leaves the intervals as they are.
        if (!(previous < lastEnd)) {
            if (!intervals.empty() && intervals.back().end == previous) {
                intervals.back().end = at;
            } else {
                intervals.push_back({previous, at});
            }
            const Timestamp horizon = at.addingSeconds(-retentionSeconds);
            std::erase_if(intervals, [&](const Interval& interval) { return interval.end < horizon; });
        }
    }
    lastSampleAt = at;
}

double ActiveWorkEffectiveUsage::duration(Timestamp after, Timestamp through) const {
    if (!(through > after)) return 0;
    double total = 0;
    for (const Interval& interval : intervals) {
        const Timestamp end = std::min<Timestamp>(interval.end, through);
        const Timestamp start = std::max<Timestamp>(interval.start, after);
        total += std::max(0.0, end.secondsSince(start));
    }
    return total;
}

void to_json(Json& j, const ActiveWorkEffectiveUsage::Interval& v) {
    j = Json::object();
    json::put(j, "start", v.start);
    json::put(j, "end", v.end);
}

void from_json(const Json& j, ActiveWorkEffectiveUsage::Interval& v) {
    v.start = json::require<Timestamp>(j, "start");
    v.end = json::require<Timestamp>(j, "end");
}

void to_json(Json& j, const ActiveWorkEffectiveUsage& v) {
    j = Json::object();
    json::put(j, "intervals", v.intervals);
}

void from_json(const Json& j, ActiveWorkEffectiveUsage& v) {
    v.intervals = json::require<std::vector<ActiveWorkEffectiveUsage::Interval>>(j, "intervals");
    v.lastSampleAt.reset();
}

}  // namespace quenby

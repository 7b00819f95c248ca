#pragma once

// The time the user was really at work: intervals of samples on working days
// with the desktop available and input within the last 20 minutes, joined
// while samples follow within 10 seconds on one calendar day. Plain value.

#include <optional>
#include <string>
#include <vector>

#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/Timestamp.h"

namespace quenby {

struct ActiveWorkEffectiveUsage {
    static constexpr double inputWindowSeconds = 1'200;
    static constexpr double sampleGapSeconds = 10;
    static constexpr double retentionSeconds = 7'776'000;  // 90 days

    struct Interval {
        Timestamp start;
        Timestamp end;  // the time of its latest sample (whole seconds once stored)
        friend bool operator==(const Interval&, const Interval&) = default;
    };

    std::vector<Interval> intervals;        // chronological, not overlapping
    std::optional<Timestamp> lastSampleAt;  // memory only: the unbroken chain's last counting sample

    // Records one sample of the session. `timeZoneID` names the calendar that
    // decides working days and day boundaries (empty: the current zone).
    void sample(Timestamp at, std::optional<Timestamp> lastInputAt, bool available, const std::string& timeZoneID);
    // Seconds of the intervals that lie between `after` and `through`.
    double duration(Timestamp after, Timestamp through) const;

    friend bool operator==(const ActiveWorkEffectiveUsage&, const ActiveWorkEffectiveUsage&) = default;
};

// One reading of the session: its time, the last input then, and whether the
// desktop was available (and ready) for it to count.
struct ActiveWorkUsageSample {
    Timestamp at;
    std::optional<Timestamp> lastInputAt;
    bool available = false;
    friend bool operator==(const ActiveWorkUsageSample&, const ActiveWorkUsageSample&) = default;
};

// {"intervals":[{"start":..,"end":..}]}; the chain of samples is not stored.
// Decoding requires "intervals" and both times of each; other keys ignored.
// Throws DecodingError.
void to_json(Json& j, const ActiveWorkEffectiveUsage::Interval& v);
void from_json(const Json& j, ActiveWorkEffectiveUsage::Interval& v);
void to_json(Json& j, const ActiveWorkEffectiveUsage& v);
void from_json(const Json& j, ActiveWorkEffectiveUsage& v);

}  // namespace quenby

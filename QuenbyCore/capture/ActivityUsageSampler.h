#pragma once

#include <optional>
#include <string>

#include "QuenbyCore/capture/ActivityUsageInterval.h"
#include "QuenbyCore/foundation/Timestamp.h"

namespace quenby {

// Turns two consecutive samples of one state into one interval, refusing to
// bridge gaps, clock jumps (wall clock against uptime) and changes of state.
// A value; not thread-safe.
class ActivityUsageSampler {
public:
    static constexpr double samplingInterval = 5.0;
    static constexpr double maximumSampleGap = 10.0;
    static constexpr double idleThreshold = 300.0;

    void reset() { previous_.reset(); }

    // Records a sample and returns the interval since the previous one when
    // both have the same kind, application and context, the wall gap is in
    // (0, 10] s, the uptime gap is positive and the two gaps differ by less
    // than 2 s. No kind, a non-finite uptime, or foreground without an
    // application id resets the run and returns nullopt.
    std::optional<ActivityUsageInterval> sample(Timestamp date, double uptime, std::optional<ActivityUsageKind> kind,
                                                const std::optional<ActivityUsageApplication>& application,
                                                const std::optional<std::string>& contextID);

    bool hasPrevious() const { return previous_.has_value(); }

private:
    struct Sample {
        Timestamp date;
        double uptime = 0;
        ActivityUsageKind kind = ActivityUsageKind::quiet;
        std::optional<ActivityUsageApplication> application;
        std::optional<std::string> contextID;
    };
    std::optional<Sample> previous_;
};

}  // namespace quenby

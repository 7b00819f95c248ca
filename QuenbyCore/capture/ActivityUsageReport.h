#pragma once

#include <optional>
#include <string>
#include <vector>

#include "QuenbyCore/capture/ActivityUsageInterval.h"
#include "QuenbyCore/foundation/Timestamp.h"

namespace quenby {

// How the time of a range was spent: the trusted intervals clipped to the
// range, the totals per kind and the foreground time per application. A value.
struct ActivityUsageReport {
    // Foreground time of one application; its identity is the application's id.
    struct ApplicationTotal {
        ActivityUsageApplication application;
        double duration = 0;

        const std::string& id() const { return application.id; }
        friend bool operator==(const ApplicationTotal&, const ApplicationTotal&) = default;
    };

    static constexpr const char* incompleteIssue = "部分时长记录不完整，以下仅显示可确认的区间。";

    // Builds a report over [from, max(from, to)] from intervals in any order:
    // invalid ones and ones overlapping an earlier kept interval are dropped
    // (and make the report incomplete), the rest clipped to the range. `issue`
    // wins over the incompleteness remark. Never throws.
    ActivityUsageReport(Timestamp from, Timestamp to, std::vector<ActivityUsageInterval> intervals,
                        std::optional<std::string> issue);

    Timestamp start;
    Timestamp end;
    std::vector<ActivityUsageInterval> intervals;  // kept, clipped, in order of start
    std::optional<std::string> issue;
    std::vector<ApplicationTotal> applications;  // longest first, then by id ascending
    double foregroundDuration = 0;
    double quietDuration = 0;
    double unavailableDuration = 0;

    double observedDuration() const { return foregroundDuration + quietDuration + unavailableDuration; }
    // The range's time not covered by any kept interval; never negative.
    double unknownDuration() const;
    bool hasObservations() const { return !intervals.empty(); }

    friend bool operator==(const ActivityUsageReport&, const ActivityUsageReport&) = default;
};

}  // namespace quenby

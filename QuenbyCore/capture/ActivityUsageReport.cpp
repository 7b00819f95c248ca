#include "QuenbyCore/capture/ActivityUsageReport.h"

#include <algorithm>
#include <map>

namespace quenby {

ActivityUsageReport::ActivityUsageReport(Timestamp from, Timestamp to, std::vector<ActivityUsageInterval> given,
                                         std::optional<std::string> givenIssue)
    : start(from), end(std::max(to, from)) {
    std::stable_sort(given.begin(), given.end(),
                     [](const ActivityUsageInterval& a, const ActivityUsageInterval& b) { return a.start() < b.start(); });
    bool incomplete = false;
    for (const auto& interval : given) {
        if (!interval.isValid()) {
            incomplete = true;
            continue;
        }
        auto clipped = interval.clipped(from, to);
        if (!clipped) continue;
        if (!intervals.empty() && clipped->start() < intervals.back().end()) {
            incomplete = true;
            continue;
        }
        intervals.push_back(std::move(*clipped));
    }
    if (givenIssue) issue = std::move(givenIssue);
    else if (incomplete) issue = incompleteIssue;

    std::map<std::string, ApplicationTotal> totals;
    for (const auto& interval : intervals) {
        switch (interval.kind()) {
            case ActivityUsageKind::quiet: quietDuration += interval.duration(); break;
            case ActivityUsageKind::unavailable: unavailableDuration += interval.duration(); break;
            case ActivityUsageKind::foreground:
                if (const auto& app = interval.application()) {
                    foregroundDuration += interval.duration();
                    auto& total = totals[app->id];
                    total.duration += interval.duration();
                    total.application = *app;  // the latest name wins
                }
                break;
        }
    }
    for (auto& [_, total] : totals) applications.push_back(std::move(total));
    // The map is ordered by id, so a stable sort keeps ids ascending among equal durations.
    std::stable_sort(applications.begin(), applications.end(),
                     [](const ApplicationTotal& a, const ApplicationTotal& b) { return a.duration > b.duration; });
}

double ActivityUsageReport::unknownDuration() const {
    return std::max(0.0, end.secondsSince(start) - observedDuration());
}

}  // namespace quenby

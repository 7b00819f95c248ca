#include "QuenbyCore/capture/ActivityUsageSampler.h"

#include <cmath>

namespace quenby {

std::optional<ActivityUsageInterval> ActivityUsageSampler::sample(
    Timestamp date, double uptime, std::optional<ActivityUsageKind> kind,
    const std::optional<ActivityUsageApplication>& application, const std::optional<std::string>& contextID) {
    if (!kind || !std::isfinite(uptime)) {
        reset();
        return std::nullopt;
    }
    const bool foreground = *kind == ActivityUsageKind::foreground;
    if (foreground && (!application || application->id.empty())) {
        reset();
        return std::nullopt;
    }
    Sample next{date, uptime, *kind, foreground ? application : std::nullopt,
                foreground ? contextID : std::nullopt};

    std::optional<ActivityUsageInterval> result;
    if (previous_) {
        const Sample& p = *previous_;
        const double wallGap = date.secondsSince(p.date);
        const double uptimeGap = uptime - p.uptime;
        if (p.kind == next.kind && p.application == next.application && p.contextID == next.contextID &&
            wallGap > 0 && wallGap <= maximumSampleGap && uptimeGap > 0 && std::fabs(wallGap - uptimeGap) < 2.0) {
            result = ActivityUsageInterval(p.date, date, next.kind, next.application, next.contextID);
        }
    }
    previous_ = std::move(next);
    return result;
}

}  // namespace quenby

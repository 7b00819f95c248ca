#include "QuenbyCore/capture/ActivityUsageObservation.h"

#include <cmath>

#include "QuenbyCore/capture/WorkActivityContext.h"

namespace quenby {

ActivityUsageObservation::ActivityUsageObservation(IdleTimeSource systemSecondsSinceInput)
    : systemSecondsSinceInput_(std::move(systemSecondsSinceInput)) {}

void ActivityUsageObservation::invalidate() {
    application_.reset();
    contextAt_.reset();
    contextID_.reset();
    sampler_.reset();
}

void ActivityUsageObservation::observe(const std::optional<ApplicationContext>& application,
                                       const std::optional<WindowContext>& window, bool allowed, Timestamp now) {
    std::optional<ActivityUsageApplication> newApplication;
    std::optional<std::string> newContextID;
    const bool complete = allowed && window && application && application->bundleIdentifier &&
                          !application->bundleIdentifier->empty();
    if (complete) {
        const std::string& bundle = *application->bundleIdentifier;
        newApplication = ActivityUsageApplication{bundle, application->name.value_or(bundle)};
        if (!lastIdentified_ || lastIdentified_->bundleIdentifier != bundle || lastIdentified_->window != *window)
            lastIdentified_ = IdentifiedContext{bundle, *window, WorkActivityContext::identifier(application, window)};
        newContextID = lastIdentified_->identifier;
        if (!(application_ && *application_ == *newApplication && contextID_ == newContextID)) sampler_.reset();
    } else if (application_ || contextID_) {
        sampler_.reset();
    }
    application_ = std::move(newApplication);
    contextID_ = std::move(newContextID);
    contextAt_ = now;
}

std::optional<ActivityUsageInterval> ActivityUsageObservation::pulse(
    Timestamp now, double uptime, bool running, bool desktopAvailable,
    const std::optional<std::string>& foregroundBundleID, std::optional<double> secondsSinceInput) {
    if (!running) {
        invalidate();
        lastPulseAt_.reset();
        return std::nullopt;
    }
    if (lastPulseAt_ && now >= *lastPulseAt_ &&
        now.secondsSince(*lastPulseAt_) < ActivityUsageSampler::samplingInterval)
        return std::nullopt;
    lastPulseAt_ = now;

    std::optional<ActivityUsageKind> kind;
    if (!desktopAvailable) {
        kind = ActivityUsageKind::unavailable;
    } else if (application_ && foregroundBundleID && *foregroundBundleID == application_->id && contextAt_ &&
               now >= *contextAt_ && now.secondsSince(*contextAt_) <= 30.0) {
        std::optional<double> idle = secondsSinceInput;
        if (!idle && systemSecondsSinceInput_) idle = systemSecondsSinceInput_();
        if (idle && std::isfinite(*idle) && *idle >= 0) {
            kind = *idle >= ActivityUsageSampler::idleThreshold ? ActivityUsageKind::quiet
                                                                : ActivityUsageKind::foreground;
        }
    }
    return sampler_.sample(now, uptime, kind, application_, contextID_);
}

}  // namespace quenby

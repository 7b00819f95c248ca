#pragma once

#include <functional>
#include <optional>
#include <string>

#include "QuenbyCore/capture/ActivityUsageInterval.h"
#include "QuenbyCore/capture/ActivityUsageSampler.h"
#include "QuenbyCore/capture/CapturedDesktopContext.h"
#include "QuenbyCore/events/HistoryEvent.h"
#include "QuenbyCore/foundation/Timestamp.h"

namespace quenby {

// Foreground usage of the capture loop: remembers the most recently observed
// application context and turns each usage pulse into at most one interval
// for the usage store. Owned and called by the capture coordinator on the
// main thread; not thread-safe.
class ActivityUsageObservation {
public:
    // Seconds since the last user input of any kind, asked when a pulse does
    // not bring its own; nullopt when unknown.
    using IdleTimeSource = std::function<std::optional<double>()>;

    explicit ActivityUsageObservation(IdleTimeSource systemSecondsSinceInput = {});

    // Forgets the recorded application, context and time and empties the
    // sampler; the last pulse time stays.
    void invalidate();

    // Records what a completed capture of the frontmost application saw.
    // Complete (allowed, a window, an application with a bundle identifier)
    // observations record the application and its context identifier; a
    // change of either empties the sampler. Others clear both.
    void observe(const std::optional<ApplicationContext>& application, const std::optional<WindowContext>& window,
                 bool allowed, Timestamp now);
    // The same, from a capture's application and window.
    void observe(const CapturedDesktopContext& context, bool allowed, Timestamp now) {
        observe(context.application, context.window, allowed, now);
    }

    // One usage tick. Not running forgets everything. Pulses closer than 5 s
    // to the last one are ignored. The kind is unavailable without a desktop,
    // else foreground or quiet (idle 300 s or more) while the recorded
    // application is frontmost and observed at most 30 s ago, else none.
    // Returns the interval for the store, if the sampler closed one.
    std::optional<ActivityUsageInterval> pulse(Timestamp now, double uptime, bool running, bool desktopAvailable,
                                               const std::optional<std::string>& foregroundBundleID,
                                               std::optional<double> secondsSinceInput = std::nullopt);

    const std::optional<ActivityUsageApplication>& application() const { return application_; }
    const std::optional<std::string>& contextID() const { return contextID_; }
    std::optional<Timestamp> contextAt() const { return contextAt_; }
    std::optional<Timestamp> lastPulseAt() const { return lastPulseAt_; }

private:
    IdleTimeSource systemSecondsSinceInput_;
    ActivityUsageSampler sampler_;
    std::optional<ActivityUsageApplication> application_;
    std::optional<Timestamp> contextAt_;
    std::optional<std::string> contextID_;
    std::optional<Timestamp> lastPulseAt_;
    // The last context identified and its identifier: a capture per key sees
    // the same window over and over, and the identifier is a hash.
    struct IdentifiedContext {
        std::string bundleIdentifier;
        WindowContext window;
        std::optional<std::string> identifier;
    };
    std::optional<IdentifiedContext> lastIdentified_;
};

}  // namespace quenby

#pragma once

// Recognises the user's returns to the desk from a series of samples of the
// desktop's availability and the input idle time: after the desktop was
// unavailable (sleep, lock, inactive session), or when a long idle stretch
// turns into input. A return is reported once, after 3 seconds of continuous
// availability, measured from the earliest start of the unreported absence.
// Plain value; the session monitor mutates it on the main thread.

#include <optional>

#include "QuenbyCore/foundation/Timestamp.h"
#include "QuenbyCore/recommendations/AmbrelTriggerPolicy.h"

namespace quenby {

class WorkSessionReturnGate {
public:
    static constexpr double availabilityGrace = 3;
    static constexpr double resumeThreshold = 720;
    static constexpr double activeResetThreshold = 20;

    // One sample. `idleDuration` none, not finite or negative counts as unknown.
    void observe(bool available, std::optional<double> idleDuration, Timestamp now);
    // The length of the pending absence in seconds (0 when negative), once 3
    // seconds of availability have passed; clears the pending return then.
    std::optional<double> takeResume(Timestamp now);
    // Seconds of grace left in the current stretch of availability (not
    // below 0); none while unavailable.
    std::optional<double> remainingGrace(Timestamp now) const;
    // Available for at least the grace period at `now`.
    bool isReady(Timestamp now) const;

    std::optional<Timestamp> availableSince() const { return availableSince_; }
    std::optional<Timestamp> inactiveSince() const { return inactiveSince_; }
    std::optional<Timestamp> lastActivityAt() const { return lastActivityAt_; }
    std::optional<Timestamp> returnedAt() const { return returnedAt_; }

private:
    // Keeps the earliest start of an unreported absence across episodes.
    void rememberAbsence(Timestamp since);

    std::optional<Timestamp> availableSince_;
    std::optional<Timestamp> inactiveSince_;
    WorkSessionActivityTransitionTracker activityTracker_{resumeThreshold, activeResetThreshold};
    std::optional<Timestamp> lastActivityAt_;
    std::optional<Timestamp> returnedAt_;
};

}  // namespace quenby

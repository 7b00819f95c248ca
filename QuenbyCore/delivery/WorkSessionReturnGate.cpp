#include "QuenbyCore/delivery/WorkSessionReturnGate.h"

#include <algorithm>
#include <cmath>

namespace quenby {

void WorkSessionReturnGate::observe(bool available, std::optional<double> idleDuration, Timestamp now) {
    if (!available) {
        rememberAbsence(lastActivityAt_.value_or(now));
        availableSince_.reset();
        returnedAt_.reset();
        activityTracker_ = WorkSessionActivityTransitionTracker(resumeThreshold, activeResetThreshold);
        return;
    }
    if (!availableSince_) {
        availableSince_ = now;
        if (inactiveSince_) returnedAt_ = now;
    }
    if (!idleDuration || !std::isfinite(*idleDuration) || *idleDuration < 0) return;
    if (const auto previousIdle = activityTracker_.observe(*idleDuration)) {
        // Back at the keyboard after a long idle stretch without any lock.
        rememberAbsence(lastActivityAt_.value_or(now.addingSeconds(-*previousIdle)));
        returnedAt_ = now;
    }
    const Timestamp inputAt = now.addingSeconds(-*idleDuration);
    if (!lastActivityAt_ || *lastActivityAt_ < inputAt) lastActivityAt_ = inputAt;
}

void WorkSessionReturnGate::rememberAbsence(Timestamp since) {
    inactiveSince_ = inactiveSince_ ? std::min(*inactiveSince_, since) : since;
}

std::optional<double> WorkSessionReturnGate::takeResume(Timestamp now) {
    if (!isReady(now) || !inactiveSince_ || !returnedAt_) return std::nullopt;
    const double length = std::max(0.0, returnedAt_->secondsSince(*inactiveSince_));
    inactiveSince_.reset();
    returnedAt_.reset();
    return length;
}

std::optional<double> WorkSessionReturnGate::remainingGrace(Timestamp now) const {
    if (!availableSince_) return std::nullopt;
    return std::max(0.0, availabilityGrace - now.secondsSince(*availableSince_));
}

bool WorkSessionReturnGate::isReady(Timestamp now) const {
    return availableSince_ && now.secondsSince(*availableSince_) >= availabilityGrace;
}

}  // namespace quenby

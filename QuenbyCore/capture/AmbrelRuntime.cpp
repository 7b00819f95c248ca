#include "QuenbyCore/capture/AmbrelRuntime.h"

#include "QuenbyCore/capture/AutomaticWorkAvailability.h"

namespace quenby {

AmbrelRuntime::AmbrelRuntime(Preferences& defaults, const AutomaticWorkAvailability& availability,
                             NotificationCenter& center)
    : defaults_(defaults),
      availability_(availability),
      center_(center),
      notificationObject_("AmbrelRuntime-" + Uuid::random().string()) {
    auto stored = defaults_.value(enabledDefaultsKey);
    if (stored && stored->is_boolean()) {
        isEnabled_ = stored->get<bool>();
        hasExplicitChoice_ = true;
    }
}

bool AmbrelRuntime::isEnabled() const {
    std::lock_guard lock(mutex_);
    return isEnabled_;
}

bool AmbrelRuntime::hasExplicitChoice() const {
    std::lock_guard lock(mutex_);
    return hasExplicitChoice_;
}

uint64_t AmbrelRuntime::revision() const {
    std::lock_guard lock(mutex_);
    return revision_;
}

std::optional<std::string> AmbrelRuntime::authorizedAgentID() const {
    std::lock_guard lock(mutex_);
    return authorizedAgentID_;
}

bool AmbrelRuntime::isPreparingForTermination() const {
    std::lock_guard lock(mutex_);
    return isPreparingForTermination_;
}

bool AmbrelRuntime::allowsActivityMonitoring() const {
    std::lock_guard lock(mutex_);
    return isEnabled_ && !isPreparingForTermination_;
}

bool AmbrelRuntime::observedContentAuthorized() const {
    std::lock_guard lock(mutex_);
    return authorizedAgentID_.has_value();
}

bool AmbrelRuntime::allowsManualContentWork() const {
    std::lock_guard lock(mutex_);
    return !isPreparingForTermination_ && authorizedAgentID_.has_value();
}

bool AmbrelRuntime::permitsContentRequest(const std::optional<std::string>& agentID) const {
    std::lock_guard lock(mutex_);
    return !isPreparingForTermination_ && authorizedAgentID_ && agentID && *agentID == *authorizedAgentID_;
}

bool AmbrelRuntime::allowsAutomaticWork() const {
    {
        std::lock_guard lock(mutex_);
        if (!isEnabled_ || isPreparingForTermination_) return false;
    }
    // The probe talks to the desktop: never under our lock.
    return availability_.isAvailable();
}

bool AmbrelRuntime::allowsAutomaticContentWork() const {
    if (!allowsAutomaticWork()) return false;
    return observedContentAuthorized();
}

bool AmbrelRuntime::permitsAutomaticWork(uint64_t revision) const {
    {
        std::lock_guard lock(mutex_);
        if (revision != revision_) return false;
    }
    return allowsAutomaticContentWork();
}

bool AmbrelRuntime::hasPendingOperations() const {
    std::lock_guard lock(mutex_);
    return !operations_.empty();
}

bool AmbrelRuntime::isFinishing() const {
    std::lock_guard lock(mutex_);
    if (isEnabled_) return false;
    for (const auto& [_, automatic] : operations_)
        if (automatic) return true;
    return false;
}

void AmbrelRuntime::setEnabled(bool enabled) {
    {
        std::lock_guard lock(mutex_);
        if (isPreparingForTermination_) return;
    }
    defaults_.set(enabledDefaultsKey, enabled);
    defaults_.set(migrationVersionDefaultsKey, 1);
    {
        std::lock_guard lock(mutex_);
        if (isEnabled_ == enabled && hasExplicitChoice_) return;
        isEnabled_ = enabled;
        hasExplicitChoice_ = true;
        ++revision_;
    }
    post();
}

void AmbrelRuntime::setObservedContentAuthorized(bool authorized, const std::optional<std::string>& agentID) {
    std::optional<std::string> value = authorized ? agentID : std::nullopt;
    {
        std::lock_guard lock(mutex_);
        if (value == authorizedAgentID_) return;
        authorizedAgentID_ = std::move(value);
        ++revision_;
    }
    post();
}

Uuid AmbrelRuntime::beginOperation(bool automatic) {
    Uuid id = Uuid::random();
    {
        std::lock_guard lock(mutex_);
        operations_[id] = automatic;
    }
    post();
    return id;
}

void AmbrelRuntime::finishOperation(const Uuid& id) {
    {
        std::lock_guard lock(mutex_);
        if (operations_.erase(id) == 0) return;
    }
    post();
}

bool AmbrelRuntime::beginTermination() {
    {
        std::lock_guard lock(mutex_);
        if (isPreparingForTermination_ || !operations_.empty()) return false;
        isPreparingForTermination_ = true;
        ++revision_;
    }
    post();
    return true;
}

void AmbrelRuntime::cancelTermination() {
    {
        std::lock_guard lock(mutex_);
        if (!isPreparingForTermination_) return;
        isPreparingForTermination_ = false;
        ++revision_;
    }
    post();
}

void AmbrelRuntime::post() { center_.post(didChange, notificationObject_); }

}  // namespace quenby

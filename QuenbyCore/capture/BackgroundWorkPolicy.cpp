#include "QuenbyCore/capture/BackgroundWorkPolicy.h"

#include "QuenbyCore/capture/AmbrelRuntime.h"
#include "QuenbyCore/capture/AutomaticWorkAvailability.h"
#include "QuenbyCore/foundation/Log.h"

namespace quenby {

BackgroundWorkPolicy BackgroundWorkPolicy::automatic(const AmbrelRuntime& runtime) {
    return productAutomatic(runtime.revision());
}

void BackgroundWorkPolicy::check(const AmbrelRuntime& runtime, std::stop_token stop) const {
    if (kind_ == Kind::unrestricted) return;
    if (stop.stop_requested()) throw CancellationError();
    if (!checkEligibility(runtime, std::nullopt, false)) throwNotEligible();
}

void BackgroundWorkPolicy::checkBeforeRequest(const AmbrelRuntime& runtime, std::string_view label,
                                              const std::optional<std::string>& agentID,
                                              std::stop_token stop) const {
    if (kind_ == Kind::unrestricted) return;
    if (stop.stop_requested()) throw CancellationError();
    if (!checkEligibility(runtime, agentID, true)) throwNotEligible();
    if (kind_ == Kind::productAutomatic || kind_ == Kind::activeSessionOnly) {
        static const Logger logger("energy");
        logger.notice("Automatic request started: " + std::string(label));
    }
}

bool BackgroundWorkPolicy::checkEligibility(const AmbrelRuntime& runtime, const std::optional<std::string>& agentID,
                                            bool checkDestination) const {
    switch (kind_) {
        case Kind::unrestricted:
            return true;
        case Kind::activeSessionOnly:
            return runtime.availability().isAvailable();
        case Kind::productManual:
            if (!runtime.allowsManualContentWork()) return false;
            return !checkDestination || runtime.permitsContentRequest(agentID);
        case Kind::productAutomatic:
            if (!runtime.permitsAutomaticWork(revision_)) return false;
            return !checkDestination || runtime.permitsContentRequest(agentID);
    }
    return false;
}

void BackgroundWorkPolicy::throwNotEligible() const {
    if (kind_ == Kind::productManual) throw ObservedContentNotAuthorizedError();
    throw AutomaticWorkDeferred();
}

}  // namespace quenby

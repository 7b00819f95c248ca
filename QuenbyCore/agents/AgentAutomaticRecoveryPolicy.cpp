#include "QuenbyCore/agents/AgentAutomaticRecoveryPolicy.h"

namespace quenby {

bool AgentAutomaticRecoveryPolicy::shouldAttempt(const AgentBindingSettings& settings,
                                                 const AgentConnectionStatus& status, Timestamp now,
                                                 std::optional<Timestamp> lastAttemptAt, bool force,
                                                 std::optional<bool> automaticWorkEnabled) {
    if (!automaticWorkEnabled.value_or(settings.automaticSummariesEnabled)) return false;
    if (!settings.allowObservedContent) return false;
    auto agent = settings.selectedAgent();
    if (!agent) return false;
    if (!agent->lastVerifiedAt || !agent->isAvailable) return false;
    switch (status.state) {
        case AgentConnectionState::needsVerification:
        case AgentConnectionState::unreachable:
        case AgentConnectionState::failed:
            break;
        default:
            return false;
    }
    if (force || !lastAttemptAt) return true;
    return now.secondsSince(*lastAttemptAt) >= retryInterval;
}

}  // namespace quenby

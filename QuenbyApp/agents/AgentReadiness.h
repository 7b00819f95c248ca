#pragma once

// The readiness gates: may observed content go to the model destination, can
// that destination take a request, and who it is. They answer for the local
// agent or the cloud, whichever execution mode is in force, so callers never
// look at the mode themselves. Pure functions; thread-safe.

#include <map>
#include <optional>
#include <string>

#include "QuenbyApp/common/CloudAccountAccess.h"
#include "QuenbyCore/agents/AgentBindingSettings.h"
#include "QuenbyCore/agents/AgentConnectionStatus.h"

namespace quenby::app {

using AgentStatusTable = std::map<std::string, AgentConnectionStatus>;

// The cloud account as the gates see it.
struct CloudGateState {
    bool hasLoaded = false;
    CloudAccountSnapshot snapshot;

    bool isCloudMode() const { return snapshot.mode == ModelExecutionMode::cloud; }
};

class AgentReadiness {
public:
    AgentReadiness() = delete;

    // The stored status of the agent, else notInstalled (with its note), else
    // ready from a stored verification date, else needsVerification; the
    // derived ones are checked at `now`.
    static AgentConnectionStatus connectionStatus(const LocalAgentConfiguration& agent,
                                                  const AgentStatusTable& statuses, Timestamp now);
    static bool selectedAgentConnectionIsReady(const AgentBindingSettings& settings, const AgentStatusTable& statuses,
                                               Timestamp now);
    // False until the cloud account has loaded; then the cloud consent or the local one.
    static bool modelContentAuthorized(const CloudGateState& cloud, const AgentBindingSettings& settings);
    // False until the cloud account has loaded; then cloud readiness or the selected agent's.
    static bool selectedModelConnectionIsReady(const CloudGateState& cloud, const AgentBindingSettings& settings,
                                               const AgentStatusTable& statuses, Timestamp now);
    // The cloud destination in cloud mode, else the selected agent; no loaded check.
    static std::optional<std::string> selectedModelDestinationID(const CloudGateState& cloud,
                                                                 const AgentBindingSettings& settings);
    // Why agent actions are locked; none when no agent job runs.
    static std::optional<std::string> agentInteractionLockHint(bool isAgentWorking,
                                                               const std::optional<std::string>& activeOperationID,
                                                               const AgentBindingSettings& settings);
};

}  // namespace quenby::app

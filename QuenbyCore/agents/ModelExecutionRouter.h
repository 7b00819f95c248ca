#pragma once

// Decides per call whether the selected local agent or the cloud service
// answers a model request. It never falls back from one to the other.

#include <memory>
#include <stop_token>

#include "QuenbyCore/agents/AgentBindingSettings.h"
#include "QuenbyCore/agents/AgentSearchLocations.h"
#include "QuenbyCore/agents/CloudServices.h"
#include "QuenbyCore/agents/LocalAgentProvider.h"
#include "QuenbyCore/agents/ModelExecutionProvider.h"

namespace quenby {

class ModelExecutionRouter {
public:
    ModelExecutionRouter() = delete;

    // Memory summaries get at least this time-out, seconds.
    static constexpr double kMemoryTimeoutFloor = 10800;

    // With `localOverride`: the override, once content sharing is allowed and
    // the selected agent exists (the cloud is not consulted). Otherwise the
    // cloud settings are loaded; in cloud mode the account is refreshed and a
    // verified binding taken (content sharing is not consulted); in local mode
    // the selected agent's provider, with the memory time-out floor when
    // `memoryTimeout` is true.
    //
    // Throws LocalAgentError::observedContentNotAuthorized,
    // ModelRoutingError::noAgentSelected, the factory's error, and the cloud
    // service's errors unchanged. `cloud` must not be null. Thread-safe; blocks
    // while the account is refreshed.
    static std::unique_ptr<ModelExecutionProvider> resolve(
        const AgentBindingSettings& settings, const std::shared_ptr<CloudModelAccount>& cloud,
        const std::shared_ptr<const LocalAgentProvider>& localOverride, bool memoryTimeout,
        std::stop_token stopToken = {}, const AgentSearchLocations& locations = AgentSearchLocations::current());
};

}  // namespace quenby

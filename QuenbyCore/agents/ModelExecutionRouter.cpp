#include "QuenbyCore/agents/ModelExecutionRouter.h"

#include <stdexcept>

#include "QuenbyCore/agents/CLIModelProviderAdapter.h"
#include "QuenbyCore/agents/CloudModelProvider.h"
#include "QuenbyCore/agents/LocalAgentError.h"
#include "QuenbyCore/agents/ModelRoutingError.h"

namespace quenby {

std::unique_ptr<ModelExecutionProvider> ModelExecutionRouter::resolve(
    const AgentBindingSettings& settings, const std::shared_ptr<CloudModelAccount>& cloud,
    const std::shared_ptr<const LocalAgentProvider>& localOverride, bool memoryTimeout, std::stop_token stopToken,
    const AgentSearchLocations& locations) {
    if (localOverride) {
        if (!settings.allowObservedContent) throw LocalAgentError::observedContentNotAuthorized();
        if (!settings.selectedAgent()) throw ModelRoutingError::noAgentSelected();
        return std::make_unique<CLIModelProviderAdapter>(localOverride);
    }
    if (!cloud) throw std::invalid_argument("ModelExecutionRouter needs the cloud account service");
    if (cloud->isCloudSelected()) {
        cloud->refreshAccount(stopToken);
        CloudBinding binding = cloud->binding(true);
        return std::make_unique<CloudModelProvider>(cloud, std::move(binding));
    }
    if (!settings.allowObservedContent) throw LocalAgentError::observedContentNotAuthorized();
    auto configuration = settings.selectedAgent();
    if (!configuration) throw ModelRoutingError::noAgentSelected();
    if (memoryTimeout && configuration->timeoutSeconds <= kMemoryTimeoutFloor)
        configuration->timeoutSeconds = kMemoryTimeoutFloor;
    std::shared_ptr<const LocalAgentProvider> provider = LocalAgentProviderFactory::make(*configuration, locations);
    return std::make_unique<CLIModelProviderAdapter>(std::move(provider));
}

}  // namespace quenby

#include "QuenbyApp/agents/AgentToolkit.h"

#include "QuenbyCore/agents/LocalAgentAuthentication.h"
#include "QuenbyCore/agents/LocalAgentDiscovery.h"
#include "QuenbyCore/agents/LocalAgentProvider.h"
#include "QuenbyCore/agents/ProcessRunner.h"

namespace quenby::app {

std::vector<LocalAgentConfiguration> SystemAgentToolkit::discover() const {
    return LocalAgentDiscovery::discover(ProcessRunner::currentEnvironment());
}

AgentConnectionStatus SystemAgentToolkit::inspect(const LocalAgentConfiguration& configuration, Timestamp now,
                                                  std::stop_token stop) const {
    return LocalAgentAuthentication::inspect(configuration, now, stop);
}

LocalAgentResponse SystemAgentToolkit::complete(const LocalAgentConfiguration& configuration,
                                                const std::string& prompt, std::stop_token stop) const {
    return LocalAgentProviderFactory::make(configuration)->complete(prompt, stop);
}

}  // namespace quenby::app

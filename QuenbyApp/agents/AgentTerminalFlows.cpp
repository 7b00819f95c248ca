#include "QuenbyApp/agents/AgentTerminalFlows.h"

#include "QuenbyCore/agents/LocalAgentAuthentication.h"

namespace quenby::app {

void SystemAgentTerminalFlows::openLogin(const LocalAgentConfiguration& configuration, const std::string& optionID) {
    LocalAgentAuthentication::openLoginScript(configuration, optionID, opener_);
}

AgentInstallationLaunch SystemAgentTerminalFlows::openInstallation(const LocalAgentConfiguration& configuration) {
    return LocalAgentInstallation::startInstallation(configuration, opener_);
}

AgentConnectionStatus SystemAgentTerminalFlows::logout(const LocalAgentConfiguration& configuration, Timestamp now,
                                                       std::stop_token stop) const {
    return LocalAgentAuthentication::logout(configuration, now, stop);
}

}  // namespace quenby::app

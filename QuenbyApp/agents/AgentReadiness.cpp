#include "QuenbyApp/agents/AgentReadiness.h"

#include "QuenbyCore/memory/store/LocalizedDateText.h"

namespace quenby::app {

AgentConnectionStatus AgentReadiness::connectionStatus(const LocalAgentConfiguration& agent,
                                                       const AgentStatusTable& statuses, Timestamp now) {
    if (auto it = statuses.find(agent.id); it != statuses.end()) return it->second;
    AgentConnectionStatus status;
    status.checkedAt = now;
    if (!agent.isAvailable) {
        status.state = AgentConnectionState::notInstalled;
        status.detail = agent.availabilityNote.value_or("The executable was not found.");
    } else if (agent.lastVerifiedAt) {
        status.state = AgentConnectionState::ready;
        status.detail = "This Agent passed the live connection test at " +
                        localizedDateText::abbreviatedDateShortTime(*agent.lastVerifiedAt) + ".";
    } else {
        status.state = AgentConnectionState::needsVerification;
        status.detail = "Authentication has not been checked in this app session.";
    }
    return status;
}

bool AgentReadiness::selectedAgentConnectionIsReady(const AgentBindingSettings& settings,
                                                    const AgentStatusTable& statuses, Timestamp now) {
    const auto agent = settings.selectedAgent();
    return agent && connectionStatus(*agent, statuses, now).state == AgentConnectionState::ready;
}

bool AgentReadiness::modelContentAuthorized(const CloudGateState& cloud, const AgentBindingSettings& settings) {
    if (!cloud.hasLoaded) return false;
    return cloud.isCloudMode() ? cloud.snapshot.isAuthorized : settings.allowObservedContent;
}

bool AgentReadiness::selectedModelConnectionIsReady(const CloudGateState& cloud, const AgentBindingSettings& settings,
                                                    const AgentStatusTable& statuses, Timestamp now) {
    if (!cloud.hasLoaded) return false;
    return cloud.isCloudMode() ? cloud.snapshot.isReady() : selectedAgentConnectionIsReady(settings, statuses, now);
}

std::optional<std::string> AgentReadiness::selectedModelDestinationID(const CloudGateState& cloud,
                                                                      const AgentBindingSettings& settings) {
    return cloud.isCloudMode() ? cloud.snapshot.destinationID : settings.selectedAgentID;
}

std::optional<std::string> AgentReadiness::agentInteractionLockHint(
    bool isAgentWorking, const std::optional<std::string>& activeOperationID, const AgentBindingSettings& settings) {
    if (!isAgentWorking) return std::nullopt;
    if (!activeOperationID) return "Ambrel正在使用 Agent 处理任务，完成后即可继续操作。";
    if (*activeOperationID == "all") return "正在检查 Agent 的安装与登录状态，完成后即可继续操作。";
    std::string name = "另一个 Agent";
    for (const auto& agent : settings.agents) {
        if (agent.id == *activeOperationID) {
            name = agent.displayName;
            break;
        }
    }
    return "正在处理 " + name + " 的连接，完成后即可继续操作其他 Agent。";
}

}  // namespace quenby::app

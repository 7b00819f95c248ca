#include "QuenbyApp/window/AppModelPresentation.h"

#include "QuenbyApp/shell/AppModel.h"

namespace quenby::app {

AgentPageInput agentPageInput(const AppModel& model, const AgentController& agents, const AgentLoginFlows* loginFlows,
                              const AgentFlowAvailability& flows) {
    AgentPageInput in;
    in.settings = agents.agentSettings();
    for (const auto& agent : in.settings.agents) in.agents.emplace_back(agent, agents.connectionStatus(agent));
    in.rows.cloudMode = agents.isCloudMode();
    in.rows.selectedAgentID = in.settings.selectedAgentID;
    in.rows.activeAgentOperationID = agents.activeAgentOperationID();
    in.rows.isAgentWorking = agents.isAgentWorking();
    in.rows.agentInteractionLockHint = agents.agentInteractionLockHint();
    in.rows.loginFlowAvailable = flows.login || loginFlows;
    in.rows.logoutFlowAvailable = flows.logout || loginFlows;
    in.rows.installationFlowAvailable = flows.installation || loginFlows;
    if (loginFlows) {
        in.rows.installingAgentIDs = loginFlows->installingAgentIDs();
        in.rows.agentLoginRecoveryIDs = loginFlows->agentLoginRecoveryIDs();
    }
    in.agentOperationMessage = agents.agentOperationMessage();
    in.modelContentAuthorized = agents.modelContentAuthorized();
    in.selectedModelConnectionIsReady = agents.selectedModelConnectionIsReady();
    in.runtimeEnabled = model.runtimeEnabled();
    in.runtimeDetail = model.runtimeDetail();
    return in;
}

WorkHomeRuntime homeRuntime(const AppModel& model) {
    return deriveHomeRuntime({model.runtimeHasExplicitChoice(), model.runtimeEnabled(), model.runtimeIsFinishing(),
                              model.statusLabel()});
}

SidebarStatusCardContent sidebarStatusCard(const AppModel& model) {
    return sidebarStatusCard(homeRuntime(model), model.statusLabel(), model.runtimeEnabled());
}

}  // namespace quenby::app

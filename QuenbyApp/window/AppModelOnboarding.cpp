#include "QuenbyApp/window/AppModelOnboarding.h"

#include "QuenbyApp/shell/AppModel.h"

namespace quenby::app {

OnboardingModelState AppModelOnboarding::onboardingState() const {
    const AgentController& agents = model_.agents();
    OnboardingModelState s;
    s.installationIssue = model_.installationIssue();
    s.accessibilityPermissionGranted = model_.accessibilityPermissionGranted();
    s.permissionRestartRecommended = model_.permissionRestartRecommended();
    s.isRelaunching = model_.isRelaunching();
    s.isPreparingForTermination = model_.isPreparingToQuit();
    s.selectedModelConnectionIsReady = agents.selectedModelConnectionIsReady();
    s.modelContentAuthorized = agents.modelContentAuthorized();
    if (const auto selected = agents.agentSettings().selectedAgent()) s.selectedAgentName = selected->displayName;
    if (const CloudAccountAccess* cloud = model_.cloudAccount()) {
        const CloudAccountSnapshot snapshot = cloud->snapshot();
        if (snapshot.mode == ModelExecutionMode::cloud) s.cloudReadiness = snapshot.readinessDescription();
    }
    return s;
}

void AppModelOnboarding::refreshSystemPermissions() { model_.refreshSystemPermissions(); }

void AppModelOnboarding::refreshAgentConnections(std::function<void()> done) {
    // Before start-up has loaded the saved agents, an inspection would save
    // discovered agents over the user's choice; start-up checks them itself,
    // and the flow goes on (and selects a ready agent) once that check ends.
    if (!model_.hasFinishedStartUp()) {
        model_.whenStartUpAgentsChecked(std::move(done));
        return;
    }
    model_.agents().refreshAgentConnections(std::move(done));
}

void AppModelOnboarding::selectFirstReadyAgentIfNeeded() {
    const OnboardingAgentInput input = onboardingAgentInput(model_);
    if (const auto id = firstReadyAgentToSelect(input.settings, input.agents)) model_.agents().setSelectedAgentID(*id);
}

void AppModelOnboarding::requestAccessibilityPermission() { model_.requestAccessibilityPermission(); }
void AppModelOnboarding::installAndRelaunch() { model_.installAndRelaunch(); }
void AppModelOnboarding::relaunchApplication() { model_.relaunchApplication(); }
void AppModelOnboarding::switchRuntimeOn() { model_.setRuntimeEnabled(true); }

void AppModelOnboarding::terminateWhenSheetsClose(int remainingAttempts) {
    model_.terminateWhenSheetsClose(remainingAttempts);
}

void AppModelOnboarding::startAgentLogin(const std::string& agentID, const std::string& optionID) {
    if (AgentLoginFlows* flows = model_.agentLoginFlows()) flows->startAgentLogin(agentID, optionID);
}

OnboardingAgentInput onboardingAgentInput(const AppModel& model) {
    const AgentController& agents = model.agents();
    OnboardingAgentInput in;
    in.settings = agents.agentSettings();
    for (const auto& agent : in.settings.agents) in.agents.emplace_back(agent, agents.connectionStatus(agent));
    in.activeAgentOperationID = agents.activeAgentOperationID();
    in.isAgentWorking = agents.isAgentWorking();
    in.agentInteractionLockHint = agents.agentInteractionLockHint();
    in.selectedModelConnectionIsReady = agents.selectedModelConnectionIsReady();
    if (const CloudAccountAccess* cloud = model.cloudAccount()) in.mode = cloud->snapshot().mode;
    if (const AgentLoginFlows* flows = model.agentLoginFlows()) {
        in.installingAgentIDs = flows->installingAgentIDs();
        in.agentLoginRecoveryIDs = flows->agentLoginRecoveryIDs();
    }
    return in;
}

}  // namespace quenby::app

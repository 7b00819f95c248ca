#include "QuenbyApp/window/MemoryPagesModelInput.h"

#include "QuenbyApp/shell/AppModel.h"

namespace quenby::app {

namespace {

// The cloud account's own readiness line; before its first load the empty
// account's ("云服务尚未配置").
std::string cloudReadiness(const CloudAccountAccess* cloud) {
    return cloud ? cloud->snapshot().readinessDescription() : CloudAccountSnapshot::empty().readinessDescription();
}

}  // namespace

PipelineStripInput pipelineStripInput(const AppModel& model, Timestamp now) {
    const AgentController& agents = model.agents();
    PipelineStripInput in;
    in.runtimeEnabled = model.runtimeEnabled();
    in.state = model.state();
    in.statusLabel = model.statusLabel();
    in.selectedModelConnectionIsReady = agents.selectedModelConnectionIsReady();
    in.cloudMode = agents.isCloudMode();
    if (in.cloudMode) in.cloudReadinessDescription = cloudReadiness(model.cloudAccount());
    if (const auto selected = agents.agentSettings().selectedAgent()) {
        in.selectedAgentName = selected->displayName;
        in.selectedAgentState = agents.connectionStatus(*selected).state;
    }
    in.modelContentAuthorized = agents.modelContentAuthorized();
    in.isAgentWorking = model.isAgentWorking();
    if (!model.memories().empty()) in.newestMemoryEnd = model.memories().front().windowEndedAt;
    in.isAmbrelVisible = model.isAmbrelVisible();
    in.now = now;
    return in;
}

MemoryHistoryInput memoryHistoryInput(const AppModel& model, Timestamp now) {
    const AgentController& agents = model.agents();
    MemoryHistoryInput in;
    in.memories = model.memories();
    in.isMemoriesLoading = model.isMemoriesLoading();
    in.allowObservedContent = agents.agentSettings().allowObservedContent;
    in.hasSelectedAgent = agents.agentSettings().selectedAgent().has_value();
    in.selectedAgentConnectionIsReady = agents.selectedAgentConnectionIsReady();
    in.isAgentWorking = model.isAgentWorking();
    in.now = now;
    return in;
}

CapturePageInput capturePageInput(const AppModel& model) {
    CapturePageInput in;
    in.runtimeEnabled = model.runtimeEnabled();
    in.state = model.state();
    in.desktopAvailable = model.desktopAvailable();
    in.runtimeHasExplicitChoice = model.runtimeHasExplicitChoice();
    in.statusLabel = model.statusLabel();
    in.runtimeDetail = model.runtimeDetail();
    in.installationIssue = model.installationIssue();
    in.accessibilityPermissionGranted = model.accessibilityPermissionGranted();
    in.permissionRestartRecommended = model.permissionRestartRecommended();
    in.isRelaunching = model.isRelaunching();
    in.captureTypedText = model.captureTypedText();
    in.observationSettings = model.observationSettings();
    return in;
}

}  // namespace quenby::app

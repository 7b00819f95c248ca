#include "QuenbyApp/window/MemoryPagesModelInput.h"

#include "QuenbyApp/shell/AppModel.h"

namespace quenby::app {

namespace {

// The cloud account's own readiness line; before its first load the empty
// account's ("云服务尚未配置").
std::string cloudReadiness(const CloudAccountAccess* cloud) {
    return cloud ? cloud->snapshot().readinessDescription() : CloudAccountSnapshot::empty().readinessDescription();
}

const std::vector<MemoryPreview>& memories(const MemoryController* memory) {
    static const std::vector<MemoryPreview> none;
    return memory ? memory->memories() : none;
}

}  // namespace

const std::optional<HistoryAnswer>& historyAnswer(const MemoryController* memory) {
    static const std::optional<HistoryAnswer> none;
    return memory ? memory->historyAnswer() : none;
}

PipelineStripInput pipelineStripInput(const AppModel& model, const AgentController& agents,
                                      const MemoryController* memory, Timestamp now) {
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
    in.isAgentWorking = agents.isAgentWorking();
    if (!memories(memory).empty()) in.newestMemoryEnd = memories(memory).front().windowEndedAt;
    in.isAmbrelVisible = model.isAmbrelVisible();
    in.now = now;
    return in;
}

MemoryHistoryInput memoryHistoryInput(const AgentController& agents, const MemoryController* memory, Timestamp now) {
    MemoryHistoryInput in;
    in.memories = memories(memory);
    in.isMemoriesLoading = memory && memory->isMemoriesLoading();
    in.allowObservedContent = agents.agentSettings().allowObservedContent;
    in.hasSelectedAgent = agents.agentSettings().selectedAgent().has_value();
    in.selectedAgentConnectionIsReady = agents.selectedAgentConnectionIsReady();
    in.isAgentWorking = agents.isAgentWorking();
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
    in.privacyRulesUnreadable = model.privacyRulesUnreadable();
    return in;
}

}  // namespace quenby::app

#include "QuenbyApp/window/MemoryPagePresentation.h"

#include "QuenbyApp/window/LocalTimeText.h"
#include "QuenbyCore/memory/worker/MemorySchedule.h"

namespace quenby::app {

std::string agentStateValue(AgentConnectionState state, const std::string& displayName) {
    switch (state) {
        case AgentConnectionState::checking: return "检查中";
        case AgentConnectionState::notInstalled: return "未安装";
        case AgentConnectionState::signedOut: return "未登录";
        case AgentConnectionState::needsVerification: return "待验证";
        case AgentConnectionState::ready: return displayName;
        case AgentConnectionState::expired: return "登录已过期";
        case AgentConnectionState::permissionRequired: return "缺少权限";
        case AgentConnectionState::unreachable: return "暂时离线";
        case AgentConnectionState::failed: return "连接失败";
    }
    return "连接失败";
}

namespace {

std::string captureValue(const PipelineStripInput& in) {
    if (!in.runtimeEnabled) return in.statusLabel;
    switch (in.state) {
        case CaptureState::stopped: return "未启动";
        case CaptureState::running: return "正在记录";
        case CaptureState::paused: return "已暂停";
    }
    return "未启动";
}

std::string modelValue(const PipelineStripInput& in) {
    if (in.cloudMode) return in.cloudReadinessDescription;
    if (!in.selectedAgentName) return "未选择";
    return agentStateValue(in.selectedAgentState, *in.selectedAgentName);
}

std::string memoryValue(const PipelineStripInput& in, const LocalTimeText& time) {
    if (!in.runtimeEnabled) return in.statusLabel;
    if (!in.modelContentAuthorized) return "等待授权";
    if (in.isAgentWorking) return "正在理解";
    if (!in.newestMemoryEnd) {
        // The end of the ten-minute window running now.
        const MemoryWindow last = MemorySchedule::latestCompletedWindow(MemoryGranularity::tenMinutes, in.now);
        return "等待 " + time.shortTime(last.endedAt.addingSeconds(600));
    }
    return time.shortTime(*in.newestMemoryEnd) + " 已更新";
}

}  // namespace

std::vector<PipelineStatusCard> pipelineStripCards(const PipelineStripInput& in, const LocalTimeText& time) {
    std::vector<PipelineStatusCard> cards;
    cards.push_back({"采集", captureValue(in), in.runtimeEnabled ? "power" : "pause.circle.fill",
                     in.state == CaptureState::running ? KitTint::green : KitTint::secondary});
    cards.push_back({"模型服务", modelValue(in),
                     in.selectedModelConnectionIsReady ? "checkmark.circle.fill"
                                                       : "person.crop.circle.badge.questionmark",
                     in.selectedModelConnectionIsReady ? KitTint::green : KitTint::orange});
    cards.push_back({"记忆", memoryValue(in, time), "brain", in.newestMemoryEnd ? KitTint::secondary : KitTint::orange});
    cards.push_back({"Ambrel", in.isAmbrelVisible ? "运行中" : "已隐藏", "sparkles", KitTint::secondary});
    return cards;
}

}  // namespace quenby::app

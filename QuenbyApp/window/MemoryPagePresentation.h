#pragma once

// The memory page's pipeline strip as plain data: four read-only status cards
// (capture, the model service, memory writing, the floating panel), each a
// title, a value, a symbol and a tint, derived afresh from the model's values
// on every redraw.

#include <optional>
#include <string>
#include <vector>

#include "QuenbyApp/shell/CaptureControl.h"
#include "QuenbyApp/window/AmbrelTheme.h"
#include "QuenbyCore/agents/AgentConnectionStatus.h"
#include "QuenbyCore/foundation/Timestamp.h"

namespace quenby::app {

class LocalTimeText;

struct PipelineStripInput {
    bool runtimeEnabled = false;
    CaptureState state = CaptureState::stopped;
    std::string statusLabel;
    bool selectedModelConnectionIsReady = false;
    bool cloudMode = false;
    std::string cloudReadinessDescription;
    // The selected local agent's name and state; none without a selection.
    std::optional<std::string> selectedAgentName;
    AgentConnectionState selectedAgentState = AgentConnectionState::checking;
    bool modelContentAuthorized = false;
    bool isAgentWorking = false;
    // The window end of the newest memory; none while the list is empty.
    std::optional<Timestamp> newestMemoryEnd;
    bool isAmbrelVisible = false;
    Timestamp now;
};

struct PipelineStatusCard {
    std::string title;
    std::string value;
    std::string symbol;
    KitTint tint = KitTint::secondary;

    friend bool operator==(const PipelineStatusCard&, const PipelineStatusCard&) = default;
};

// The model card's value for a local agent's state ("检查中" ... "连接失败";
// the agent's name when ready).
std::string agentStateValue(AgentConnectionState state, const std::string& displayName);

// The four cards in strip order. Times are formatted by `time`.
std::vector<PipelineStatusCard> pipelineStripCards(const PipelineStripInput& input, const LocalTimeText& time);

namespace MemoryPageText {
inline constexpr const char* kTitle = "记忆";
inline constexpr const char* kSubtitle = "工作片段、阶段总结与正在运行的记忆链路";
inline constexpr const char* kSymbol = "brain.head.profile";
}  // namespace MemoryPageText

}  // namespace quenby::app

#pragma once

// The agent page as plain data: which sections show, the rows, the line under
// the list, the two switches of the sharing section and the summarize button,
// with their enable rules; and the texts of the page's two confirmations.
// Derived afresh from the model's values on every redraw.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "QuenbyApp/window/AgentConnectionRowPresentation.h"
#include "QuenbyCore/agents/AgentBindingSettings.h"

namespace quenby::app {

struct AgentPageInput {
    AgentBindingSettings settings;
    // Every configured agent with the status the model decides on, in the
    // settings' order.
    std::vector<std::pair<LocalAgentConfiguration, AgentConnectionStatus>> agents;
    AgentRowContext rows;  // carries the cloud mode, the job marker and the lock hint
    std::optional<std::string> agentOperationMessage;
    bool modelContentAuthorized = false;
    bool selectedModelConnectionIsReady = false;
    bool runtimeEnabled = false;
    std::string runtimeDetail;
};

// The line under the agent list.
struct AgentPageFooter {
    std::string text;
    std::optional<std::string> symbol;  // "hourglass" for the lock hint
    bool selectable = false;            // the operation message can be copied

    friend bool operator==(const AgentPageFooter&, const AgentPageFooter&) = default;
};

struct AgentPageContent {
    bool showsCloudNotice = false;
    std::vector<AgentRowPresentation> rows;
    std::optional<AgentPageFooter> footer;
    bool sharingOn = false;
    bool sharingEnabled = false;
    bool runtimeOn = false;
    std::string runtimeDetail;
    bool summarizeEnabled = false;

    friend bool operator==(const AgentPageContent&, const AgentPageContent&) = default;
};

// Pure; thread-safe.
AgentPageContent agentPageContent(const AgentPageInput& input);

// The sign-out confirmation for the pending agent id (its agent may be gone).
struct SignOutConfirmation {
    std::string title;
    std::string message;
};
SignOutConfirmation signOutConfirmation(const AgentBindingSettings& settings, const std::string& pendingAgentID);

namespace AgentPageText {
inline constexpr const char* kTitle = "Agent";
inline constexpr const char* kSubtitle = "连接本地 Agent，用于理解记忆与生成工作建议";
inline constexpr const char* kCloudTitle = "当前使用云服务";
inline constexpr const char* kCloudSubtitle = "此页管理独立的本地 Agent 配置";
inline constexpr const char* kCloudButton = "改用所选本地 Agent";
inline constexpr const char* kConnectionsTitle = "Agent 连接";
inline constexpr const char* kConnectionsSubtitle = "自动检查安装和登录状态，只显示当前需要的下一步";
inline constexpr const char* kSharingTitle = "观察内容共享";
inline constexpr const char* kSharingSubtitle = "本地采集与发送给 Agent 是两项独立授权";
inline constexpr const char* kSharingSwitchTitle = "允许所选本地 Agent 接收观察内容";
inline constexpr const char* kSharingSwitchDetail = "发送最近使用的应用、窗口、网址、选区，以及你选择记录的输入框文字";
inline constexpr const char* kSharingNote = "默认关闭；发送范围仍受“采集与隐私”中的排除规则控制。";
inline constexpr const char* kRuntimeSwitchTitle = "Ambrel";
inline constexpr const char* kSummarizeButton = "立即生成一条记忆";
inline constexpr const char* kDeviceLoginTitle = "设备码在网页中输入";
inline constexpr const char* kDeviceLoginMessage =
    "终端会显示一次性设备码和登录网址。打开该网址后，在网页里输入设备码；登录完成后，Ambrel会自动完成连接。";
}  // namespace AgentPageText

}  // namespace quenby::app

#pragma once

// The contents of first-launch setup's steps as plain data: the permission
// step's card and rows, the agent step's rows, lock hint and sharing switch,
// and the ready step's readiness rows. Pure; thread-safe.

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "QuenbyApp/window/AgentConnectionRowPresentation.h"
#include "QuenbyApp/window/OnboardingFlow.h"
#include "QuenbyCore/agents/AgentBindingSettings.h"
#include "QuenbyCore/agents/CloudServices.h"

namespace quenby::app {

namespace OnboardingText {
inline constexpr const char* kSheetTitle = "首次设置";
inline constexpr const char* kQuitTitle = "退出";
inline constexpr const char* kQuitHelp = "退出Ambrel，下次打开时从欢迎页继续";
inline constexpr const char* kBackTitle = "上一步";
inline constexpr const char* kWelcomeTitle = "欢迎使用Ambrel";
inline constexpr const char* kWelcomeDetail =
    "它在本机理解工作上下文，帮你快速续上之前的工作、持续追踪正在推进的事情，并在真正需要时给出一条建议。";
inline constexpr const char* kPermissionLead = "完成一项必要授权，Ambrel就能稳定理解本机工作活动。";
inline constexpr const char* kPermissionTitle = "完成必要的系统权限";
inline constexpr const char* kPermissionSubtitle = "数据不上传云端，不截图、不录屏；只需开启辅助功能。";
inline constexpr const char* kPermissionCardTitle = "辅助功能";
inline constexpr const char* kPermissionCardDetail =
    "读取当前应用、窗口和可访问控件，并以只读方式感知点击、滚动和输入节奏";
inline constexpr const char* kPermissionAction = "去授权";
inline constexpr const char* kPermissionGranted = "已授权";
inline constexpr const char* kPermissionReady = "系统权限已就绪";
inline constexpr const char* kRelaunchNote = "已经打开辅助功能？重新打开后会自动回到这里继续。";
inline constexpr const char* kPrivacyNote =
    "密码框、检测到的浏览器无痕窗口，以及你排除的应用和网站始终不会记录。授权前已经打开的应用，需要重新打开后才能被读取。";
inline constexpr const char* kAgentTitle = "连接一个 Agent";
inline constexpr const char* kAgentSubtitle = "选择其中一个并完成连接；Ambrel会自动识别已经安装的 Agent。";
inline constexpr const char* kSharingTitle = "允许所选 Agent 理解本地记录";
inline constexpr const char* kSharingDetail =
    "开启后才会把未被隐私规则排除的记录发送给 Agent；Ambrel不读取或保存登录凭证";
inline constexpr const char* kUseCloud = "改用Ambrel云服务";
inline constexpr const char* kCloudTitle = "连接Ambrel云服务";
inline constexpr const char* kCloudSubtitle = "登录账号后，分别确认内容授权和模型连接。";
inline constexpr const char* kReadyTitle = "Ambrel已准备好";
inline constexpr const char* kReadyDetail = "开始后将立即记录本地活动，并按时间持续形成工作记忆。";
inline constexpr const char* kReadyCaption = "之后可以从托盘图标统一暂停或继续Ambrel，已有记录和设置会保留。";
inline constexpr const char* kDeviceLoginTitle = "设备码在网页中输入";
inline constexpr const char* kDeviceLoginMessage =
    "终端会显示一次性设备码和登录网址。打开网页后在那里输入设备码；登录完成后，Ambrel会自动完成连接。";
}  // namespace OnboardingText

struct OnboardingPromise {
    std::string title;
    std::string detail;
    std::string symbol;
    friend bool operator==(const OnboardingPromise&, const OnboardingPromise&) = default;
};
// The welcome step's three promise tiles.
std::vector<OnboardingPromise> onboardingPromises();

struct OnboardingPermissionContent {
    // The installation row replaces the permission card while this is set.
    std::optional<std::string> installationIssue;
    std::string installTitle;  // "安装并重新打开" or "正在安装…"
    bool granted = false;
    bool showsRelaunchRow = false;
    std::string relaunchTitle;  // "重新打开并继续" or "正在重新打开…"
    // Both buttons show progress and are disabled while relaunching.
    bool relaunching = false;

    friend bool operator==(const OnboardingPermissionContent&, const OnboardingPermissionContent&) = default;
};
OnboardingPermissionContent onboardingPermissionContent(const OnboardingModelState& state);

// The model's values the agent step reads.
struct OnboardingAgentInput {
    AgentBindingSettings settings;
    // Every configured agent with its status, in the settings' order.
    std::vector<std::pair<LocalAgentConfiguration, AgentConnectionStatus>> agents;
    std::optional<std::string> activeAgentOperationID;
    std::set<std::string> installingAgentIDs;
    std::set<std::string> agentLoginRecoveryIDs;
    bool isAgentWorking = false;
    std::optional<std::string> agentInteractionLockHint;
    bool selectedModelConnectionIsReady = false;
    // Where model calls run; the cloud face replaces the agent list in cloud mode.
    ModelExecutionMode mode = ModelExecutionMode::local;
};

struct OnboardingAgentRow {
    AgentRowPresentation row;
    // The status line's tooltip: the full detail.
    std::string detailHelp;
    // The more-actions menu's accessible name, when the menu has one.
    std::optional<std::string> menuAccessibleName;

    friend bool operator==(const OnboardingAgentRow&, const OnboardingAgentRow&) = default;
};

struct OnboardingAgentContent {
    std::vector<OnboardingAgentRow> rows;
    std::optional<std::string> lockHint;
    bool sharingOn = false;
    bool sharingEnabled = false;
    // The cloud account pane instead of the agents: no rows, no hint, no switch.
    bool cloudFace = false;

    friend bool operator==(const OnboardingAgentContent&, const OnboardingAgentContent&) = default;
};

// The status line of the agent step's row.
std::string onboardingConnectionText(const AgentConnectionStatus& status, bool installing);
OnboardingAgentRow onboardingAgentRow(const LocalAgentConfiguration& agent, const AgentConnectionStatus& status,
                                      const OnboardingAgentInput& input);
// The list leaves out custom command lines; cloud mode shows only the cloud face.
OnboardingAgentContent onboardingAgentContent(const OnboardingAgentInput& input);

struct OnboardingReadinessRow {
    std::string title;
    std::string detail;
    std::string symbol;
    friend bool operator==(const OnboardingReadinessRow&, const OnboardingReadinessRow&) = default;
};
std::vector<OnboardingReadinessRow> onboardingReadinessRows(const OnboardingModelState& state);

// The model's two lines that report an action's outcome: the window's error
// and the agents' operation message.
struct OnboardingMessages {
    std::optional<std::string> error;
    std::optional<std::string> operation;
    friend bool operator==(const OnboardingMessages&, const OnboardingMessages&) = default;
};

struct OnboardingActionResult {
    std::string text;
    bool isError = false;
    int step = 0;  // where the action was taken
    friend bool operator==(const OnboardingActionResult&, const OnboardingActionResult&) = default;
};

// What the actions taken in the sheet came to, to be shown in the sheet: the
// latest message the model set after the sheet acted (an error before an
// operation message set at the same time). Messages that stood before the
// sheet first acted are not its. Plain C++, main thread.
class OnboardingActionResults {
public:
    // The model's messages as they are now.
    void observe(const OnboardingMessages& now);
    // The sheet acted on `step`.
    void actionTaken(int step);
    // The line to show on `step`, if its latest action has one.
    std::optional<OnboardingActionResult> resultOn(int step) const;

private:
    std::optional<int> actionStep_;
    OnboardingMessages last_;
    std::optional<OnboardingActionResult> result_;
};

// The agent to select on appearance: none when the selected one is ready,
// else the first ready agent in list order (none when there is none).
std::optional<std::string> firstReadyAgentToSelect(
    const AgentBindingSettings& settings,
    const std::vector<std::pair<LocalAgentConfiguration, AgentConnectionStatus>>& agents);

}  // namespace quenby::app

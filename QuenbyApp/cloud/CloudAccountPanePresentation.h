#pragma once

// The cloud account page and pane as data: the mode section, the account
// section in one of its three states with the code button's countdown, the
// consent section (the journal reset notice among it), the message line, the
// progress indicator and the development section, all derived from the
// account controller's published values and the pane's typed text.

#include <optional>
#include <string>

#include "QuenbyCore/cloud/CloudAccountSnapshot.h"
#include "QuenbyCore/foundation/Timestamp.h"

namespace quenby::app {

namespace CloudAccountPaneText {
inline constexpr const char* kPageTitle = "账号与云服务";
inline constexpr const char* kPageSubtitle = "管理登录、计算额度和本机内容的处理授权";
inline constexpr const char* kPageSymbol = "person.crop.circle";

inline constexpr const char* kModeTitle = "模型调用方式";
inline constexpr const char* kModeSubtitle = "选择接收内容的一方";
inline constexpr const char* kModeSymbol = "arrow.triangle.branch";
inline constexpr const char* kModePickerLabel = "调用方式";
inline constexpr const char* kModeLocal = "本地 Agent";
inline constexpr const char* kModeCloud = "Ambrel云服务";
inline constexpr const char* kModeNote = "账号登录、内容授权和Ambrel的运行开关分别控制。已有本地记录继续保存在这台电脑。";
// Under the picker while the cloud is chosen but has no address.
inline constexpr const char* kCloudChosenUnconfigured =
    "Ambrel云服务尚未配置，选择它时不会整理进展。本地 Agent 仍可使用：改选“本地 Agent”即可。";

inline constexpr const char* kAccountTitle = "Ambrel账号";
inline constexpr const char* kAccountSubtitle = "云端计算的身份与权益";
inline constexpr const char* kAccountSymbol = "person.crop.circle";
inline constexpr const char* kSignedInFallbackLabel = "已登录";
inline constexpr const char* kRefreshStatus = "刷新状态";
inline constexpr const char* kLogout = "退出账号";
inline constexpr const char* kUnitsLabel = "可用计算额度";
inline constexpr const char* kUnitsSuffix = " 单位";
inline constexpr const char* kUnitsNote = "实际消耗以服务端结算为准；登录其他电脑不会同步本机历史。";
inline constexpr const char* kPhonePlaceholder = "中国大陆手机号";
inline constexpr const char* kCodePlaceholder = "验证码";
inline constexpr const char* kLogin = "登录";
inline constexpr const char* kNotConfigured = "云服务尚未配置。当前可继续使用本地 Agent。";
inline constexpr const char* kNotConfiguredSymbol = "network.slash";
inline constexpr const char* kReloadConfiguration = "重新读取配置";

inline constexpr const char* kConsentTitle = "云端内容授权";
inline constexpr const char* kConsentSubtitle = "单独确认接收方、用途与处理范围";
inline constexpr const char* kConsentSymbol = "hand.raised";
inline constexpr const char* kNoCapabilities = "请刷新服务状态后核对处理范围。";
inline constexpr const char* kRefreshService = "刷新服务状态";
inline constexpr const char* kRecipientLabel = "接收方";
inline constexpr const char* kScopeLabel = "处理范围";
inline constexpr const char* kConsentPurpose =
    "将生成记忆、事项和历史问答所需的观察片段及相关记忆发送到上述服务。发送内容继续受采集排除规则控制；服务端输入最多保留 15 "
    "分钟，结果最多保留 24 小时或在本机确认保存后清理。";
inline constexpr const char* kPrivacyVersionPrefix = "隐私说明版本：";
inline constexpr const char* kDevelopmentServiceNote = "开发服务：短信与支付可能为模拟，仅用于隔离验证。";
inline constexpr const char* kDevelopmentSymbol = "hammer";
inline constexpr const char* kAuthorized = "已授权本资料区";
inline constexpr const char* kAuthorizedSymbol = "checkmark.shield";
inline constexpr const char* kRevokeContent = "撤销内容授权";
inline constexpr const char* kVerifyConnection = "验证模型连接（使用合成文本）";
inline constexpr const char* kRefreshConnection = "刷新连接与权益状态";
inline constexpr const char* kVerifiedPrefix = "合成连接已验证：";
inline constexpr const char* kReviewCheckbox = "我已阅读并同意上述处理用途、接收方和范围";
inline constexpr const char* kGrantConsent = "同意并授权云端处理";
inline constexpr const char* kPaused = "服务暂未开放新计算，已有内容可继续查看。";
inline constexpr const char* kPausedSymbol = "pause.circle";
inline constexpr const char* kPendingPrefix = "本机有 ";
inline constexpr const char* kPendingSuffix = " 个待确认的云任务；恢复时继续原任务，不自动重新计算。";
inline constexpr const char* kJournalResetNotice = "云端任务记录的密钥已丢失，原任务无法恢复，新的云端请求已暂停。";
inline constexpr const char* kJournalReset = "重置云端任务记录…";
inline constexpr const char* kJournalResetConfirmation =
    "旧记录会移到备份文件夹保留；未确认的原任务不再恢复，重新请求可能再次计费。";
inline constexpr const char* kJournalResetConfirm = "重置";
inline constexpr const char* kJournalResetCancel = "取消";

inline constexpr const char* kMessageSymbol = "info.circle";

inline constexpr const char* kDevelopmentTitle = "本地开发服务";
inline constexpr const char* kDevelopmentSubtitle = "仅开发环境显示";
inline constexpr const char* kEndpointPlaceholder = "http://127.0.0.1:端口";
inline constexpr const char* kConnectDevelopment = "连接开发服务";
inline constexpr const char* kDevelopmentNote = "需要使用后端开发配置中的模拟验证码。本机不保存百炼 API Key。";

// Object names of the controls.
inline constexpr const char* kPhoneID = "cloud-phone";
inline constexpr const char* kCodeID = "cloud-code";
inline constexpr const char* kLoginID = "cloud-login";
inline constexpr const char* kConsentReviewID = "cloud-consent-review";
inline constexpr const char* kConsentID = "cloud-consent";
inline constexpr const char* kRevokeID = "cloud-revoke";
}  // namespace CloudAccountPaneText

// The recipient's text after "接收方": "本地模拟服务", "Ambrel服务 → 阿里云百炼（北京）",
// else "尚不支持的接收方".
std::string cloudRecipientText(const std::string& destination);
// Consent may be granted for this scope and this recipient (exact match).
bool cloudConsentScopeIsKnown(const std::string& inferenceScope);
bool cloudConsentRecipientIsKnown(const std::string& destination);
// An integer in the Chinese locale's grouped form ("12,345").
std::string cloudGroupedInteger(int64_t value);
// A time in the abbreviated date style with the short time, Chinese locale,
// in the zone `timeZoneID` (empty: the process's).
std::string cloudDateAndShortTime(Timestamp t, const std::string& timeZoneID = {});

// The section holding the button the user pressed last: the controller's
// message and progress show there, beside the action they answer.
enum class CloudAccountPaneArea { mode, account, consent, development };

// What the pane's own fields hold: typed text and the consent checkbox.
struct CloudAccountPaneFields {
    std::string phone;
    std::string code;
    std::string endpoint;
    bool reviewed = false;

    friend bool operator==(const CloudAccountPaneFields&, const CloudAccountPaneFields&) = default;
};

// Everything the pane is drawn from.
struct CloudAccountPaneInput {
    CloudAccountSnapshot snapshot = CloudAccountSnapshot::empty();
    bool hasLoaded = false;
    bool isBusy = false;
    std::optional<std::string> message;
    Timestamp resendAvailableAt;
    bool allowsDevelopment = false;
    CloudAccountPaneArea actionArea = CloudAccountPaneArea::account;
    CloudAccountPaneFields fields;
    Timestamp now;
    std::string timeZoneID;  // empty: the process's
};

// The code request button: its title by the countdown and whether it is enabled.
struct CloudCodeButton {
    std::string title;
    bool enabled = false;

    friend bool operator==(const CloudCodeButton&, const CloudCodeButton&) = default;
};

enum class CloudAccountSectionState { signedIn, signedOut, notConfigured };

struct CloudAccountSectionPresentation {
    CloudAccountSectionState state = CloudAccountSectionState::notConfigured;
    // signedIn
    std::string accountLabel;    // the snapshot's, else "已登录"
    std::string availableUnits;  // grouped number and " 单位"
    bool refreshEnabled = false;  // "刷新状态"
    // signedOut
    CloudCodeButton codeButton;
    bool loginEnabled = false;
    // notConfigured
    bool reloadEnabled = false;  // "重新读取配置"

    friend bool operator==(const CloudAccountSectionPresentation&, const CloudAccountSectionPresentation&) = default;
};

enum class CloudConsentState { noCapabilities, granted, awaitingConsent };

struct CloudConsentSectionPresentation {
    CloudConsentState state = CloudConsentState::noCapabilities;
    bool refreshServiceEnabled = false;  // noCapabilities: "刷新服务状态"
    std::string recipient;               // after "接收方"
    std::string scope;                   // after "处理范围"
    std::string privacyVersion;          // "隐私说明版本：" and the version
    bool showsDevelopmentNote = false;
    // granted
    std::string verifyTitle;  // "验证模型连接（使用合成文本）" or "刷新连接与权益状态"
    bool verifyEnabled = false;
    bool verifyCallsRefresh = false;          // verified already: the button refreshes
    std::optional<std::string> verifiedLine;  // "合成连接已验证：" and the time
    // awaitingConsent
    bool grantEnabled = false;
    // Either state
    bool showsPausedNotice = false;
    std::optional<std::string> pendingLine;
    // The request journal can no longer be read: its notice and reset button.
    bool showsJournalReset = false;
    bool journalResetEnabled = false;

    friend bool operator==(const CloudConsentSectionPresentation&, const CloudConsentSectionPresentation&) = default;
};

struct CloudDevelopmentSectionPresentation {
    bool connectEnabled = false;  // "连接开发服务"

    friend bool operator==(const CloudDevelopmentSectionPresentation&,
                           const CloudDevelopmentSectionPresentation&) = default;
};

struct CloudAccountPanePresentation {
    ModelExecutionMode mode = ModelExecutionMode::local;  // the picker's segment
    // The cloud is chosen while no address is configured: the notice under the picker.
    bool showsCloudUnconfigured = false;
    CloudAccountSectionPresentation account;
    std::optional<CloudConsentSectionPresentation> consent;  // only while signed in
    bool showsCommercePanes = false;                         // membership and management, only while signed in
    std::optional<std::string> message;
    bool showsProgress = false;
    // Where the message and the progress show: the section of the last
    // action, or the account section when that one is not shown.
    CloudAccountPaneArea feedbackArea = CloudAccountPaneArea::account;
    std::optional<CloudDevelopmentSectionPresentation> development;  // only when development is allowed

    friend bool operator==(const CloudAccountPanePresentation&, const CloudAccountPanePresentation&) = default;
};

CloudAccountPanePresentation cloudAccountPanePresentation(const CloudAccountPaneInput& input);

}  // namespace quenby::app

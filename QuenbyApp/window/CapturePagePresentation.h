#pragma once

// The capture and privacy page as plain data: the notice of privacy rules
// that could not be read, the run-state card (label,
// detail, button, dot and card tints), the permission rows, the typed-text
// switch, the never-observe rules the page lists and whether a typed website
// may be added. Derived afresh from the model's values on every redraw.

#include <optional>
#include <string>
#include <vector>

#include "QuenbyApp/shell/CaptureControl.h"
#include "QuenbyApp/window/AmbrelTheme.h"
#include "QuenbyCore/events/ObservationSettings.h"

namespace quenby::app {

struct CapturePageInput {
    bool runtimeEnabled = false;
    CaptureState state = CaptureState::stopped;
    bool desktopAvailable = false;
    bool runtimeHasExplicitChoice = false;
    std::string statusLabel;
    std::string runtimeDetail;
    std::optional<std::string> installationIssue;
    bool accessibilityPermissionGranted = false;
    bool permissionRestartRecommended = false;
    bool isRelaunching = false;
    bool captureTypedText = false;
    ObservationSettings observationSettings;
    bool privacyRulesUnreadable = false;
};

struct CapturePageContent {
    // The notice with its "恢复默认规则" button, first on the page, shown only
    // while the saved privacy rules cannot be read.
    bool showsPrivacyRulesNotice = false;
    // Card 1.
    std::string runStateSymbol;
    KitTint runStateTint = KitTint::warning;
    std::string captureLabel;   // "Ambrel" followed directly by the status word
    std::string captureDetail;
    std::string captureActionLabel;  // "暂停", "继续" or "开始使用"
    std::string captureActionSymbol;
    KitTint captureTint = KitTint::secondary;  // the status dot
    // Card 2.
    std::optional<std::string> installationIssue;
    bool accessibilityGranted = false;
    // Under the rows: what the permission covers, said only while it is granted.
    std::string permissionNote;
    bool showsRestartRow = false;
    bool isRelaunching = false;  // the relaunch button waits, disabled
    // Card 3.
    bool captureTypedText = false;
    // Card 4: do-not-observe rules in stored order, without this application's own.
    std::vector<ObservationRule> exclusionRules;

    friend bool operator==(const CapturePageContent&, const CapturePageContent&) = default;
};

CapturePageContent capturePageContent(const CapturePageInput& input);
// Whether "添加" may be pressed for the domain field's text as typed.
bool canAddWebsiteExclusion(const std::string& value);
// The text a rule row shows: its domain, or "未知网站" (website rules only).
std::string websiteRuleText(const ObservationRule& rule);

namespace CapturePageText {
inline constexpr const char* kTitle = "采集与隐私";
inline constexpr const char* kSubtitle = "决定Ambrel能理解什么，以及哪些内容永远不记录";
inline constexpr const char* kPrivacyRulesTitle = "隐私规则无法读取";
inline constexpr const char* kPrivacyRulesSubtitle = "规则恢复前，Ambrel不会记录任何内容";
inline constexpr const char* kPrivacyRulesNote =
    "为免记录你排除的应用与网站，Ambrel已停止记录。在下方重新设置规则即可继续；"
    "也可以恢复默认规则，即记录所有应用与网站，包括输入框中键入的文字。";
inline constexpr const char* kRestoreDefaultRules = "恢复默认规则";
inline constexpr const char* kRunTitle = "运行状态";
inline constexpr const char* kRunSubtitle = "随时暂停或继续，不会丢失已经形成的记忆";
inline constexpr const char* kPermissionTitle = "系统权限";
inline constexpr const char* kPermissionSubtitle = "辅助功能用于读取结构化界面并感知输入事件，不进行连续录屏";
inline constexpr const char* kTypedTitle = "输入框内容";
inline constexpr const char* kTypedSubtitle = "可选的本地语义采集，用于理解正在编辑的内容";
inline constexpr const char* kExclusionTitle = "不记录的应用与网站";
inline constexpr const char* kExclusionSubtitle = "这些范围会在采集前直接排除";
inline constexpr const char* kDataTitle = "本地数据";
inline constexpr const char* kDataSubtitle = "清理保存在这台电脑上的数据";
inline constexpr const char* kAccessibility = "辅助功能";
inline constexpr const char* kGranted = "已授权";
inline constexpr const char* kGrant = "去授权";
inline constexpr const char* kRelaunch = "重新打开";
inline constexpr const char* kRelaunching = "正在重新打开…";
inline constexpr const char* kRestartHint =
    "如果系统设置中已经打开开关，但这里仍显示未授权，需要重新打开一次Ambrel。";
inline constexpr const char* kPermissionNote =
    "辅助功能已覆盖Ambrel所需的结构化界面读取与只读输入事件监听，无需额外开启输入监控。";
inline constexpr const char* kPermissionMissingNote =
    "辅助功能可用后，Ambrel才能读取结构化界面并监听只读输入事件。";
inline constexpr const char* kTypedSwitchTitle = "记录输入框中键入的文字";
inline constexpr const char* kTypedSwitchDetail = "帮助Ambrel理解你正在撰写、搜索或回复的内容";
inline constexpr const char* kTypedNote =
    "内容只保存在本机；密码框和检测到的浏览器无痕窗口始终不会记录。是否发送给 Agent 由 Agent 页面的独立授权控制。";
inline constexpr const char* kScopeCaption = "排除类型";
inline constexpr const char* kScopeApplication = "应用";
inline constexpr const char* kScopeWebsite = "网站域名";
inline constexpr const char* kChooseApplication = "选择应用…";
inline constexpr const char* kChooseHint = "从这台电脑上选择，不需要填写应用 ID";
inline constexpr const char* kDomainPlaceholder = "例如 example.com";
inline constexpr const char* kAdd = "添加";
inline constexpr const char* kChooserTitle = "选择不记录的应用";
inline constexpr const char* kChooserMessage = "Ambrel不会记录所选应用中的活动。";
inline constexpr const char* kChooserConfirm = "不记录此应用";
inline constexpr const char* kUnreadableApplication = "无法识别这个应用的应用 ID。";
inline constexpr const char* kClearHistory = "清除原始记录";
inline constexpr const char* kClearMemories = "清除记忆";
inline constexpr const char* kClearHistoryTitle = "清除所有原始记录？";
inline constexpr const char* kClearHistoryMessage = "记忆不会随原始记录一起删除。";
inline constexpr const char* kClearMemoriesTitle = "清除所有记忆？";
inline constexpr const char* kClearMemoriesMessage = "原始记录不会随记忆一起删除。";
}  // namespace CapturePageText

}  // namespace quenby::app

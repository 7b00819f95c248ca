#pragma once

// The general page as plain data: its sections and rows, the start-at-login
// failure line, the update note and button, the diagnostics row, and the
// captions of the auto-collapse slider. Derived afresh from the model's and
// the login item's values on every redraw.

#include <optional>
#include <string>
#include <vector>

#include "QuenbyApp/shell/AmbrelUpdateState.h"

namespace quenby::app {

class AppModel;
class LaunchAtLoginController;

struct GeneralPageSection {
    std::string title;
    std::string subtitle;
    std::string symbol;
};
// Start, floating panel, first-launch wizard, about; top to bottom.
const std::vector<GeneralPageSection>& generalPageSections();

struct GeneralPageInput {
    bool launchAtLogin = false;
    std::optional<std::string> launchAtLoginError;
    bool runtimeEnabled = false;
    bool ambrelVisible = true;
    bool recommendationsEnabled = true;
    std::string appVersionLabel;
    AmbrelUpdateState updateState = AmbrelUpdateState::idle;
    bool hasAvailableUpdate = false;
    bool canCheckForUpdates = false;
    bool hasFrameworkUpdater = false;
    std::optional<std::string> updateMessage;
    bool isExportingDiagnostics = false;
    std::optional<std::string> diagnosticExportMessage;
};

// The line under the version.
struct GeneralUpdateNote {
    std::string text;
    bool isError = false;  // red, else the secondary colour

    friend bool operator==(const GeneralUpdateNote&, const GeneralUpdateNote&) = default;
};

// install: the prepared update; showProgress: the update's prompt again; check: a new check.
enum class GeneralUpdateAction { install, showProgress, check };

struct GeneralUpdateButton {
    std::string label;   // empty while it shows a spinner instead
    std::string symbol;
    bool showsProgress = false;
    bool isEnabled = false;
    std::optional<std::string> tooltip;
    GeneralUpdateAction action = GeneralUpdateAction::check;

    friend bool operator==(const GeneralUpdateButton&, const GeneralUpdateButton&) = default;
};

struct GeneralDiagnosticsRow {
    std::optional<std::string> message;
    bool messageIsError = false;  // the message says "失败"
    bool isExporting = false;     // the button shows a spinner and "正在打包"
    std::string buttonLabel;
    std::string buttonSymbol;     // none while exporting
    bool buttonEnabled = true;

    friend bool operator==(const GeneralDiagnosticsRow&, const GeneralDiagnosticsRow&) = default;
};

struct GeneralPageContent {
    bool launchAtLogin = false;
    std::optional<std::string> launchAtLoginError;  // red, under the start section's rows
    bool runtimeEnabled = false;
    bool ambrelVisible = true;
    bool recommendationsEnabled = true;
    std::string appVersionLabel;
    GeneralUpdateNote updateNote;
    GeneralUpdateButton updateButton;
    GeneralDiagnosticsRow diagnostics;

    friend bool operator==(const GeneralPageContent&, const GeneralPageContent&) = default;
};

GeneralUpdateNote generalUpdateNote(const GeneralPageInput& input);
GeneralUpdateButton generalUpdateButton(const GeneralPageInput& input);
GeneralDiagnosticsRow generalDiagnosticsRow(const GeneralPageInput& input);
GeneralPageContent generalPageContent(const GeneralPageInput& input);
// The model's and the controller's values; the login item reads off until a controller exists.
GeneralPageInput generalPageInput(const AppModel& model, const LaunchAtLoginController* launchAtLogin);

// The auto-collapse slider's captions under its ticks 0, 3, 12 and 16: "从不",
// else the option's whole minutes and " 分".
struct WorkRadarTickCaption {
    int position = 0;
    std::string text;

    friend bool operator==(const WorkRadarTickCaption&, const WorkRadarTickCaption&) = default;
};
// `optionSeconds` are the slider's options in order (17 of them).
std::vector<WorkRadarTickCaption> workRadarTickCaptions(const std::vector<int>& optionSeconds);
// The centre of a caption in a row `width` wide, lined up with the slider's
// ticks 8 points in from either side.
double workRadarTickCaptionX(int position, double width, int lastPosition = 16);

namespace GeneralPageText {
inline constexpr const char* kTitle = "通用";
inline constexpr const char* kSubtitle = "设置启动方式、悬浮Ambrel与产品偏好";
inline constexpr const char* kSymbol = "gearshape.fill";
inline constexpr const char* kLaunchAtLogin = "登录电脑后自动启动Ambrel";
inline constexpr const char* kLaunchAtLoginDetail = "开机登录后在后台自动就绪";
inline constexpr const char* kRuntime = "运行Ambrel";
inline constexpr const char* kRuntimeDetail = "统一控制记录、自动整理和主动提醒，启动时恢复上次启停选择";
inline constexpr const char* kShowAmbrel = "显示悬浮Ambrel";
inline constexpr const char* kShowAmbrelDetail = "控制常驻胶囊，不影响主动推荐";
inline constexpr const char* kRecommendations = "主动推荐";
inline constexpr const char* kRecommendationsDetail = "即使隐藏悬浮Ambrel，建议仍可出现并保存在建议记录中";
inline constexpr const char* kRadar = "正在推进列表自动收起";
inline constexpr const char* kRadarDetail = "鼠标离开后开始计时，阅读和操作时保持展开；不影响记录和记忆";
inline constexpr const char* kRadarAccessibilityPrefix = "正在推进列表自动收起，";
inline constexpr const char* kRadarPopoverTitle = "自动收起";
inline constexpr const char* kRadarSliderHelp = "拖动或滚动，按刻度选择等待时间";
inline constexpr const char* kRadarSliderName = "自动收起等待时间";
inline constexpr const char* kRerun = "重新运行首次启动向导";
inline constexpr const char* kRerunSymbol = "arrow.clockwise";
inline constexpr const char* kVersionSymbol = "shippingbox.fill";
inline constexpr const char* kCopyVersion = "复制版本";
inline constexpr const char* kCopyVersionSymbol = "doc.on.doc";
inline constexpr const char* kAutomaticUpdates = "自动检查并下载更新，准备好后由你确认安装";
inline constexpr const char* kBetaUpdates = "当前 Beta 通过新安装包更新";
inline constexpr const char* kInstallUpdate = "重启并安装更新";
inline constexpr const char* kUpdateProgress = "查看更新进度";
inline constexpr const char* kDownloadUpdateAgain = "重新下载更新";
inline constexpr const char* kAvailableUpdateSymbol = "arrow.up.circle.fill";
inline constexpr const char* kCheckForUpdates = "检查更新";
inline constexpr const char* kCheckSymbol = "arrow.up.circle";
inline constexpr const char* kCheckTooltip = "检查新版本";
inline constexpr const char* kDiagnosticsTitle = "需要协助排查问题？";
inline constexpr const char* kDiagnosticsDetail = "一键导出运行日志、异常记录与本地诊断数据；不会包含 Agent 登录凭证。";
inline constexpr const char* kExport = "一键导出诊断";
inline constexpr const char* kExportSymbol = "archivebox.fill";
inline constexpr const char* kExporting = "正在打包";
inline constexpr const char* kFailureWord = "失败";
}  // namespace GeneralPageText

}  // namespace quenby::app

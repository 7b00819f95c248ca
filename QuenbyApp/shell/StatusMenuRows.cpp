#include "QuenbyApp/shell/StatusMenuRows.h"

namespace quenby::app {

StatusTint statusTint(bool runtimeEnabled, CaptureState state, bool desktopAvailable) {
    if (!runtimeEnabled) return StatusTint::orange;
    if (state == CaptureState::running && desktopAvailable) return StatusTint::green;
    return StatusTint::secondary;
}

std::string runtimeActionTitle(bool runtimeEnabled, bool runtimeHasStarted) {
    if (runtimeEnabled) return "暂停Ambrel";
    return runtimeHasStarted ? "继续Ambrel" : "开始Ambrel";
}

std::string runtimeActionHelp(bool runtimeEnabled, bool runtimeIsFinishing) {
    if (runtimeEnabled) return "暂停记录、自动整理和主动提醒，已有内容保留。";
    if (runtimeIsFinishing) return "正在保存已有结果；点击可恢复记录和自动工作。";
    return "开始记录，按已有授权整理进展，并恢复已开启的提醒。";
}

namespace {

StatusMenuRow row(StatusMenuAction action, std::string title, std::string symbol, StatusTint tint) {
    StatusMenuRow r;
    r.action = action;
    r.title = std::move(title);
    r.symbol = std::move(symbol);
    r.tint = tint;
    return r;
}

// Install, grant and reopen: the install row excludes the permission rows.
void appendPermissionRows(const StatusMenuInput& in, std::vector<StatusMenuRow>& rows) {
    if (!in.permissionFlowAvailable) return;
    if (in.installationIssue) {
        // While relaunching, pressing it again does nothing: the model ignores it.
        auto install = in.isRelaunching
                           ? row(StatusMenuAction::installAndRelaunch, "正在安装…", "arrow.triangle.2.circlepath",
                                 StatusTint::orange)
                           : row(StatusMenuAction::installAndRelaunch, "安装并重新打开", "square.and.arrow.down",
                                 StatusTint::orange);
        rows.push_back(std::move(install));
        return;
    }
    if (!in.accessibilityPermissionGranted)
        rows.push_back(row(StatusMenuAction::requestAccessibilityPermission, "打开辅助功能设置", "lock.open",
                           StatusTint::orange));
    if (in.permissionRestartRecommended)
        rows.push_back(row(StatusMenuAction::relaunchApplication, "重新打开Ambrel", "arrow.clockwise",
                           StatusTint::orange));
}

// Also a copy that cannot update shows the check row, disabled, with the updater's reason as its help.
// A failure is told in a row of its own, which does nothing, above the row that tries again.
void appendUpdateRow(const StatusMenuInput& in, std::vector<StatusMenuRow>& rows) {
    if (in.updateFailed && in.updateMessage) {
        auto failure =
            row(StatusMenuAction::checkForUpdates, *in.updateMessage, "exclamationmark.triangle.fill", StatusTint::orange);
        failure.enabled = false;
        failure.help = *in.updateMessage;  // whole, where the row cuts it short
        failure.accessibilityIdentifier = "update-failure";
        rows.push_back(std::move(failure));
    }
    if (in.availableUpdateVersion) {
        const char* verb = in.updateReadyToInstall ? "重启并安装 " : in.updateFailed ? "重新下载 " : "更新至 ";
        auto update = row(StatusMenuAction::installOrCheckUpdate, verb + *in.availableUpdateVersion,
                          "arrow.up.circle.fill", StatusTint::blue);
        update.enabled = in.updateReadyToInstall || in.canCheckForUpdates;
        rows.push_back(std::move(update));
        return;
    }
    auto check = row(StatusMenuAction::checkForUpdates, "检查更新", "arrow.up.circle", StatusTint::secondary);
    check.enabled = in.canCheckForUpdates;
    check.help = in.updateMessage.value_or("检查新版本");
    rows.push_back(std::move(check));
}

}  // namespace

StatusMenuContent statusMenuContent(const StatusMenuInput& in) {
    StatusMenuContent content;
    content.statusTint = statusTint(in.runtimeEnabled, in.state, in.desktopAvailable);
    content.statusLabel = in.statusLabel;

    std::vector<StatusMenuRow> windows;
    windows.push_back(row(StatusMenuAction::presentMainWindow, "打开主界面", "macwindow", StatusTint::blue));
    windows.push_back(in.isAmbrelVisible
                          ? row(StatusMenuAction::toggleAmbrelVisible, "隐藏悬浮Ambrel", "eye.slash", StatusTint::purple)
                          : row(StatusMenuAction::toggleAmbrelVisible, "显示悬浮Ambrel", "sparkles", StatusTint::purple));

    std::vector<StatusMenuRow> runtime;
    auto runSwitch = in.runtimeEnabled
                         ? row(StatusMenuAction::toggleRuntime, runtimeActionTitle(true, in.runtimeHasExplicitChoice),
                               "pause.fill", StatusTint::orange)
                         : row(StatusMenuAction::toggleRuntime, runtimeActionTitle(false, in.runtimeHasExplicitChoice),
                               "play.fill", StatusTint::green);
    runSwitch.help = runtimeActionHelp(in.runtimeEnabled, in.runtimeIsFinishing);
    runSwitch.accessibilityIdentifier = "runtime-menu-action";
    runtime.push_back(std::move(runSwitch));
    appendPermissionRows(in, runtime);
    appendUpdateRow(in, runtime);

    std::vector<StatusMenuRow> quit;
    quit.push_back(row(StatusMenuAction::quit, "退出Ambrel", "power", StatusTint::secondary));

    content.sections = {std::move(windows), std::move(runtime), std::move(quit)};
    return content;
}

}  // namespace quenby::app

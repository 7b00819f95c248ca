#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QuenbyApp/shell/StatusMenuRows.h"

using namespace quenby::app;

namespace {

std::vector<std::string> titles(const StatusMenuContent& content) {
    std::vector<std::string> out;
    for (const auto& section : content.sections) {
        for (const auto& row : section) out.push_back(row.title);
        out.push_back("|");
    }
    return out;
}

const StatusMenuRow* find(const StatusMenuContent& content, StatusMenuAction action) {
    for (const auto& section : content.sections)
        for (const auto& row : section)
            if (row.action == action) return &row;
    return nullptr;
}

StatusMenuInput running() {
    StatusMenuInput in;
    in.statusLabel = "运行中";
    in.runtimeEnabled = true;
    in.runtimeHasExplicitChoice = true;
    in.state = CaptureState::running;
    in.desktopAvailable = true;
    in.accessibilityPermissionGranted = true;
    return in;
}

}  // namespace

TEST(StatusMenuRows, TheEverydayRowsStandInThreeSections) {
    auto in = running();
    in.accessibilityPermissionGranted = false;
    in.installationIssue = "not installed";
    const auto content = statusMenuContent(in);
    EXPECT_EQ(titles(content), (std::vector<std::string>{"打开主界面", "显示悬浮Ambrel", "|", "暂停Ambrel", "检查更新",
                                                         "|", "退出Ambrel", "|"}));
    EXPECT_EQ(content.statusLabel, "运行中");

    const auto* main = find(content, StatusMenuAction::presentMainWindow);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->symbol, "macwindow");
    EXPECT_EQ(main->tint, StatusTint::blue);
    const auto* quit = find(content, StatusMenuAction::quit);
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(quit->symbol, "power");
    EXPECT_EQ(quit->tint, StatusTint::secondary);
    EXPECT_TRUE(quit->enabled);
}

TEST(StatusMenuRows, RunSwitchFollowsTheRuntimeChoiceAndFinishing) {
    struct Case {
        bool enabled, started, finishing;
        const char *title, *symbol;
        StatusTint tint;
        const char* help;
    };
    const Case cases[] = {
        {true, true, false, "暂停Ambrel", "pause.fill", StatusTint::orange, "暂停记录、自动整理和主动提醒，已有内容保留。"},
        {false, true, false, "继续Ambrel", "play.fill", StatusTint::green, "开始记录，按已有授权整理进展，并恢复已开启的提醒。"},
        {false, false, false, "开始Ambrel", "play.fill", StatusTint::green, "开始记录，按已有授权整理进展，并恢复已开启的提醒。"},
        {false, true, true, "继续Ambrel", "play.fill", StatusTint::green, "正在保存已有结果；点击可恢复记录和自动工作。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        auto in = running();
        in.runtimeEnabled = c.enabled;
        in.runtimeHasExplicitChoice = c.started;
        in.runtimeIsFinishing = c.finishing;
        const auto content = statusMenuContent(in);
        const auto* row = find(content, StatusMenuAction::toggleRuntime);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->title, c.title);
        EXPECT_EQ(row->symbol, c.symbol);
        EXPECT_EQ(row->tint, c.tint);
        EXPECT_EQ(row->help, std::optional<std::string>(c.help));
        EXPECT_EQ(row->accessibilityIdentifier, std::optional<std::string>("runtime-menu-action"));
    }
}

TEST(StatusMenuRows, HeaderDotIsGreenOnlyWhileCapturingOnAnAvailableDesktopAndOrangeWhenOff) {
    EXPECT_EQ(statusTint(true, CaptureState::running, true), StatusTint::green);
    EXPECT_EQ(statusTint(true, CaptureState::running, false), StatusTint::secondary);
    EXPECT_EQ(statusTint(true, CaptureState::paused, true), StatusTint::secondary);
    EXPECT_EQ(statusTint(true, CaptureState::stopped, true), StatusTint::secondary);
    EXPECT_EQ(statusTint(false, CaptureState::running, true), StatusTint::orange);
    EXPECT_EQ(statusTint(false, CaptureState::stopped, false), StatusTint::orange);
}

TEST(StatusMenuRows, PanelRowTogglesBetweenHideAndShow) {
    auto in = running();
    in.isAmbrelVisible = true;
    auto content = statusMenuContent(in);
    EXPECT_EQ(titles(content)[1], "隐藏悬浮Ambrel");
    EXPECT_EQ(find(content, StatusMenuAction::toggleAmbrelVisible)->symbol, "eye.slash");
    in.isAmbrelVisible = false;
    content = statusMenuContent(in);
    EXPECT_EQ(titles(content)[1], "显示悬浮Ambrel");
    EXPECT_EQ(find(content, StatusMenuAction::toggleAmbrelVisible)->symbol, "sparkles");
    EXPECT_EQ(find(content, StatusMenuAction::toggleAmbrelVisible)->tint, StatusTint::purple);
}

TEST(StatusMenuRows, InstallRowExcludesThePermissionRows) {
    struct Case {
        const char* name;
        bool issue, granted, restart, relaunching;
        std::vector<std::string> middle;  // the run-switch section after the switch
    };
    const Case cases[] = {
        {"uninstalled copy without permission", true, false, true, false, {"安装并重新打开"}},
        {"installing", true, true, false, true, {"正在安装…"}},
        {"permission missing", false, false, false, false, {"打开辅助功能设置"}},
        {"missing and restart recommended", false, false, true, false, {"打开辅助功能设置", "重新打开Ambrel"}},
        {"granted but still failing", false, true, true, false, {"重新打开Ambrel"}},
        {"all well", false, true, false, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = running();
        in.permissionFlowAvailable = true;
        if (c.issue) in.installationIssue = "outside the applications folder";
        in.accessibilityPermissionGranted = c.granted;
        in.permissionRestartRecommended = c.restart;
        in.isRelaunching = c.relaunching;
        const auto content = statusMenuContent(in);
        std::vector<std::string> middle;
        // Between the run switch and the check row.
        for (size_t i = 1; i + 1 < content.sections[1].size(); ++i) middle.push_back(content.sections[1][i].title);
        EXPECT_EQ(middle, c.middle);
        for (size_t i = 1; i + 1 < content.sections[1].size(); ++i)
            EXPECT_EQ(content.sections[1][i].tint, StatusTint::orange);
        EXPECT_EQ(content.sections[1].back().action, StatusMenuAction::checkForUpdates);
    }
    auto in = running();
    in.permissionFlowAvailable = true;
    in.installationIssue = "x";
    in.isRelaunching = true;
    const auto installing = statusMenuContent(in);
    EXPECT_EQ(find(installing, StatusMenuAction::installAndRelaunch)->symbol, "arrow.triangle.2.circlepath");
}

// A failed update step is shown in a row of its own that does nothing; the
// row below says what pressing it does: download the offered update again, or
// check anew once the offer was withdrawn.
TEST(StatusMenuRows, AFailedUpdateIsToldAboveTheRowThatTriesAgain) {
    const auto updateRows = [](const StatusMenuContent& content) {
        std::vector<std::pair<std::string, bool>> rows;
        for (const auto& row : content.sections[1])
            if (row.action == StatusMenuAction::checkForUpdates || row.action == StatusMenuAction::installOrCheckUpdate)
                rows.emplace_back(row.title, row.enabled);
        return rows;
    };
    using Rows = std::vector<std::pair<std::string, bool>>;
    const std::string refused = "更新准备失败：更新包校验失败，已保留当前版本。";
    const std::string unavailable = "更新准备失败：更新下载暂时不可用，请稍后重试。";
    const struct {
        const char* name;
        std::optional<std::string> version;
        bool failed;
        std::string message;
        Rows rows;
    } cases[] = {
        {"refused, the offer withdrawn", std::nullopt, true, refused, {{refused, false}, {"检查更新", true}}},
        {"a download that failed", "0.3.0", true, unavailable, {{unavailable, false}, {"重新下载 0.3.0", true}}},
        {"downloading", "0.3.0", false, "正在后台下载更新 0.3.0…", {{"更新至 0.3.0", true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = running();
        in.canCheckForUpdates = true;
        in.availableUpdateVersion = c.version;
        in.updateFailed = c.failed;
        in.updateMessage = c.message;
        const auto content = statusMenuContent(in);
        EXPECT_EQ(updateRows(content), c.rows);
        const bool told = std::ranges::any_of(content.sections[1], [](const StatusMenuRow& row) {
            return row.accessibilityIdentifier == std::optional<std::string>("update-failure");
        });
        EXPECT_EQ(told, c.failed);
    }
}

TEST(StatusMenuRows, UpdateRowsFollowTheUpdaterState) {
    auto in = running();

    // A copy that cannot update (no configuration, or a shared folder): the
    // check row stays, disabled, and says why.
    in.canCheckForUpdates = false;
    in.updateMessage = "此副本所在的文件夹还存放着其他文件，不能自行更新。";
    auto content = statusMenuContent(in);
    const auto* check = find(content, StatusMenuAction::checkForUpdates);
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->title, "检查更新");
    EXPECT_EQ(check->symbol, "arrow.up.circle");
    EXPECT_EQ(check->tint, StatusTint::secondary);
    EXPECT_FALSE(check->enabled);
    EXPECT_EQ(check->help, in.updateMessage);
    in.updateMessage = "正在检查更新…";
    content = statusMenuContent(in);
    check = find(content, StatusMenuAction::checkForUpdates);
    EXPECT_FALSE(check->enabled);
    EXPECT_EQ(check->help, std::optional<std::string>("正在检查更新…"));
    in.updateMessage.reset();
    in.canCheckForUpdates = true;
    content = statusMenuContent(in);
    check = find(content, StatusMenuAction::checkForUpdates);
    EXPECT_TRUE(check->enabled);
    EXPECT_EQ(check->help, std::optional<std::string>("检查新版本"));

    in.availableUpdateVersion = "1.4.0";
    in.canCheckForUpdates = false;
    content = statusMenuContent(in);
    EXPECT_EQ(find(content, StatusMenuAction::checkForUpdates), nullptr);
    const auto* update = find(content, StatusMenuAction::installOrCheckUpdate);
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->title, "更新至 1.4.0");
    EXPECT_FALSE(update->enabled);
    EXPECT_EQ(update->tint, StatusTint::blue);

    in.updateReadyToInstall = true;  // enabled even though checks are unavailable
    content = statusMenuContent(in);
    update = find(content, StatusMenuAction::installOrCheckUpdate);
    EXPECT_EQ(update->title, "重启并安装 1.4.0");
    EXPECT_TRUE(update->enabled);
}

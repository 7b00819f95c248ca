// The general page's plain rules: the update note and button over every
// updater state that matters, the diagnostics row, and the slider's captions.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QuenbyApp/window/GeneralPagePresentation.h"

using namespace quenby::app;

namespace {

using State = AmbrelUpdateState;

constexpr const char* kSharedFolder =
    "此副本所在的文件夹还存放着其他文件，不能自行更新。请用新安装包重新安装，或把Ambrel安装到 ~/.local/opt/Ambrel 后再检查更新。";

GeneralPageInput update(State state, bool available, bool canCheck, bool framework,
                        std::optional<std::string> message) {
    GeneralPageInput in;
    in.updateState = state;
    in.hasAvailableUpdate = available;
    in.canCheckForUpdates = canCheck;
    in.hasFrameworkUpdater = framework;
    in.updateMessage = std::move(message);
    return in;
}

}  // namespace

TEST(GeneralPagePresentationTest, UpdateNoteTakesTheMessageFirstAndIsRedOnlyWhenFailed) {
    const struct {
        GeneralPageInput input;
        GeneralUpdateNote note;
    } cases[] = {
        {update(State::failed, false, true, true, "更新检查失败：网络不可用"), {"更新检查失败：网络不可用", true}},
        // An invalid configuration: no framework updater, its error as the message, not red.
        {update(State::unconfigured, false, false, false, "更新配置无效"), {"更新配置无效", false}},
        // A copy in a shared folder: why it cannot update itself and how to update it, not red.
        {update(State::unconfigured, false, false, false, kSharedFolder), {kSharedFolder, false}},
        {update(State::checking, false, true, true, "正在检查更新…"), {"正在检查更新…", false}},
        {update(State::idle, false, true, true, std::nullopt), {"自动检查并下载更新，准备好后由你确认安装", false}},
        {update(State::idle, false, false, false, std::nullopt), {"当前 Beta 通过新安装包更新", false}},
        // Red needs a message: a failed state without one reads as the plain note.
        {update(State::failed, false, false, false, std::nullopt), {"当前 Beta 通过新安装包更新", false}},
    };
    for (const auto& c : cases) EXPECT_EQ(generalUpdateNote(c.input), c.note) << c.note.text;
}

TEST(GeneralPagePresentationTest, UpdateButtonFollowsTheAvailableUpdateAndTheCheck) {
    using A = GeneralUpdateAction;
    const struct {
        const char* name;
        GeneralPageInput input;
        GeneralUpdateButton button;
    } cases[] = {
        {"ready, even when no check is possible", update(State::readyToInstall, true, false, true, std::nullopt),
         {"重启并安装更新", "arrow.up.circle.fill", false, true, std::nullopt, A::install}},
        // Progress brings the prompt back; it never starts a check or a download.
        {"downloading", update(State::downloading, true, true, true, "正在下载更新…"),
         {"查看更新进度", "arrow.up.circle.fill", false, true, std::nullopt, A::showProgress}},
        {"downloading, cannot check", update(State::downloading, true, false, true, std::nullopt),
         {"查看更新进度", "arrow.up.circle.fill", false, true, std::nullopt, A::showProgress}},
        {"installing", update(State::installing, true, false, true, std::nullopt),
         {"查看更新进度", "arrow.up.circle.fill", false, false, std::nullopt, A::showProgress}},
        // After a failed download of an update still offered: says that it downloads again.
        {"download failed", update(State::failed, true, true, true, "更新准备失败：网络不可用"),
         {"重新下载更新", "arrow.up.circle.fill", false, true, "更新准备失败：网络不可用", A::check}},
        {"download failed, checking again", update(State::checking, true, false, true, "正在检查更新…"),
         {"", "", true, false, "正在检查更新…", A::check}},
        // The offer withdrawn (its archive or the feed refused): a plain check.
        {"refused", update(State::failed, false, true, true, "更新准备失败：更新包校验失败，已保留当前版本。"),
         {"检查更新", "arrow.up.circle", false, true, "更新准备失败：更新包校验失败，已保留当前版本。", A::check}},
        {"checking: a spinner, the message as tooltip", update(State::checking, false, false, true, "正在检查更新…"),
         {"", "", true, false, "正在检查更新…", A::check}},
        {"idle", update(State::idle, false, true, true, std::nullopt),
         {"检查更新", "arrow.up.circle", false, true, "检查新版本", A::check}},
        {"a copy in a shared folder: disabled, says why", update(State::unconfigured, false, false, false, kSharedFolder),
         {"检查更新", "arrow.up.circle", false, false, kSharedFolder, A::check}},
        {"no updater: disabled", update(State::idle, false, false, false, std::nullopt),
         {"检查更新", "arrow.up.circle", false, false, "检查新版本", A::check}},
        {"up to date", update(State::upToDate, false, true, true, "已是最新版本"),
         {"检查更新", "arrow.up.circle", false, true, "已是最新版本", A::check}},
    };
    for (const auto& c : cases) EXPECT_EQ(generalUpdateButton(c.input), c.button) << c.name;
}

TEST(GeneralPagePresentationTest, DiagnosticsRowIsRedOnFailureAndDisabledWhileExporting) {
    const struct {
        bool exporting;
        std::optional<std::string> message;
        GeneralDiagnosticsRow row;
    } cases[] = {
        {false, std::nullopt, {std::nullopt, false, false, "一键导出诊断", "archivebox.fill", true}},
        {true, "正在生成诊断包…", {"正在生成诊断包…", false, true, "正在打包", "", false}},
        {false, "诊断包导出失败：磁盘已满", {"诊断包导出失败：磁盘已满", true, false, "一键导出诊断", "archivebox.fill", true}},
        {false, "诊断包已保存，文件管理器已为你定位文件。",
         {"诊断包已保存，文件管理器已为你定位文件。", false, false, "一键导出诊断", "archivebox.fill", true}},
    };
    for (const auto& c : cases) {
        GeneralPageInput in;
        in.isExportingDiagnostics = c.exporting;
        in.diagnosticExportMessage = c.message;
        EXPECT_EQ(generalDiagnosticsRow(in), c.row) << c.message.value_or("(none)");
    }
}

TEST(GeneralPagePresentationTest, SectionsInOrderAndTheSliderCaptions) {
    std::vector<std::string> titles;
    for (const auto& s : generalPageSections()) titles.push_back(s.title + " " + s.symbol);
    EXPECT_EQ(titles, (std::vector<std::string>{"启动 power", "悬浮Ambrel sparkles", "首次启动向导 checklist",
                                                "关于 info.circle.fill"}));

    const std::vector<int> options = {0, 15, 30, 60, 120, 180, 240, 300, 360, 420, 480, 540, 600, 900, 1200, 1500, 1800};
    EXPECT_EQ(workRadarTickCaptions(options),
              (std::vector<WorkRadarTickCaption>{{0, "从不"}, {3, "1 分"}, {12, "10 分"}, {16, "30 分"}}));
    EXPECT_DOUBLE_EQ(workRadarTickCaptionX(0, 304), 8);
    EXPECT_DOUBLE_EQ(workRadarTickCaptionX(16, 304), 296);
    EXPECT_DOUBLE_EQ(workRadarTickCaptionX(3, 304), 8 + 3 * 18);
    EXPECT_DOUBLE_EQ(workRadarTickCaptionX(12, 10), 8) << "a row narrower than the insets";
}

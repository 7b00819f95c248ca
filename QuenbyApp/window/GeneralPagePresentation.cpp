#include "QuenbyApp/window/GeneralPagePresentation.h"

#include <algorithm>

#include "QuenbyApp/shell/AppModel.h"
#include "QuenbyApp/shell/LaunchAtLoginController.h"

namespace quenby::app {

namespace T = GeneralPageText;

const std::vector<GeneralPageSection>& generalPageSections() {
    static const std::vector<GeneralPageSection> sections = {
        {"启动", "让Ambrel在需要时自动就绪", "power"},
        {"悬浮Ambrel", "保持轻量常驻，并在合适的工作边界给出提醒", "sparkles"},
        {"首次启动向导", "重新检查权限、Agent 和记忆授权", "checklist"},
        {"关于", "版本与诊断", "info.circle.fill"},
    };
    return sections;
}

GeneralUpdateNote generalUpdateNote(const GeneralPageInput& input) {
    if (input.updateMessage)
        return {*input.updateMessage, input.updateState == AmbrelUpdateState::failed};
    return {input.hasFrameworkUpdater ? T::kAutomaticUpdates : T::kBetaUpdates, false};
}

GeneralUpdateButton generalUpdateButton(const GeneralPageInput& input) {
    GeneralUpdateButton button;
    const AmbrelUpdateState state = input.updateState;
    if (input.hasAvailableUpdate && state == AmbrelUpdateState::readyToInstall) {
        button.label = T::kInstallUpdate;
        button.symbol = T::kAvailableUpdateSymbol;
        // A prepared update installs even when the updater cannot check now.
        button.isEnabled = true;
        button.action = GeneralUpdateAction::install;
        return button;
    }
    // While an announced update is under way, the button only brings its
    // prompt back: it never starts another check or download.
    if (input.hasAvailableUpdate && (state == AmbrelUpdateState::available || state == AmbrelUpdateState::downloading ||
                                     state == AmbrelUpdateState::installing)) {
        button.label = T::kUpdateProgress;
        button.symbol = T::kAvailableUpdateSymbol;
        button.isEnabled = state != AmbrelUpdateState::installing;
        button.action = GeneralUpdateAction::showProgress;
        return button;
    }
    button.showsProgress = state == AmbrelUpdateState::checking;
    if (!button.showsProgress) {
        // After a failed download of an update still offered, a check downloads it again.
        const bool retries = input.hasAvailableUpdate && state == AmbrelUpdateState::failed;
        button.label = retries ? T::kDownloadUpdateAgain : T::kCheckForUpdates;
        button.symbol = retries ? T::kAvailableUpdateSymbol : T::kCheckSymbol;
    }
    button.isEnabled = input.canCheckForUpdates;
    button.tooltip = input.updateMessage.value_or(T::kCheckTooltip);
    button.action = GeneralUpdateAction::check;
    return button;
}

GeneralDiagnosticsRow generalDiagnosticsRow(const GeneralPageInput& input) {
    GeneralDiagnosticsRow row;
    row.message = input.diagnosticExportMessage;
    row.messageIsError = row.message && row.message->find(T::kFailureWord) != std::string::npos;
    row.isExporting = input.isExportingDiagnostics;
    row.buttonLabel = row.isExporting ? T::kExporting : T::kExport;
    if (!row.isExporting) row.buttonSymbol = T::kExportSymbol;
    row.buttonEnabled = !row.isExporting;
    return row;
}

GeneralPageContent generalPageContent(const GeneralPageInput& input) {
    GeneralPageContent content;
    content.launchAtLogin = input.launchAtLogin;
    content.launchAtLoginError = input.launchAtLoginError;
    content.runtimeEnabled = input.runtimeEnabled;
    content.ambrelVisible = input.ambrelVisible;
    content.recommendationsEnabled = input.recommendationsEnabled;
    content.appVersionLabel = input.appVersionLabel;
    content.updateNote = generalUpdateNote(input);
    content.updateButton = generalUpdateButton(input);
    content.diagnostics = generalDiagnosticsRow(input);
    return content;
}

GeneralPageInput generalPageInput(const AppModel& model, const LaunchAtLoginController* launchAtLogin) {
    GeneralPageInput input;
    if (launchAtLogin) {
        input.launchAtLogin = launchAtLogin->pendingChange().value_or(launchAtLogin->isEnabled());
        input.launchAtLoginError = launchAtLogin->errorMessage();
    }
    input.runtimeEnabled = model.runtimeEnabled();
    input.ambrelVisible = model.isAmbrelVisible();
    input.recommendationsEnabled = model.isRecommendationsEnabled();
    input.appVersionLabel = model.appVersionLabel();
    input.updateState = model.updateState();
    input.hasAvailableUpdate = model.hasAvailableUpdate();
    input.canCheckForUpdates = model.canCheckForUpdates();
    input.hasFrameworkUpdater = model.hasFrameworkUpdater();
    input.updateMessage = model.updateMessage();
    input.isExportingDiagnostics = model.isExportingDiagnostics();
    input.diagnosticExportMessage = model.diagnosticExportMessage();
    return input;
}

std::vector<WorkRadarTickCaption> workRadarTickCaptions(const std::vector<int>& optionSeconds) {
    std::vector<WorkRadarTickCaption> captions;
    for (const int position : {0, 3, 12, 16}) {
        if (position >= static_cast<int>(optionSeconds.size())) continue;
        captions.push_back({position, position == 0 ? std::string("从不")
                                                    : std::to_string(optionSeconds[position] / 60) + " 分"});
    }
    return captions;
}

double workRadarTickCaptionX(int position, double width, int lastPosition) {
    return 8 + position * std::max(0.0, width - 16) / lastPosition;
}

}  // namespace quenby::app

// The model's version texts and the diagnostic package export.

#include <algorithm>
#include <cstdio>
#include <exception>

#include "QuenbyApp/common/AmbrelLog.h"
#include "QuenbyApp/shell/AppModel.h"
#include "QuenbyApp/shell/ApplicationRelauncher.h"
#include "QuenbyCore/events/ObservationSettings.h"
#include "QuenbyCore/foundation/LocalCalendar.h"

namespace quenby::app {

namespace {

constexpr const char* kExportStarted = "正在收集并压缩本地诊断数据…";
// Each says only what happened: the file manager showed the file, or the
// folder was opened with whatever the desktop opens folders in (without a
// file manager that may be a browser), or nothing was shown.
constexpr const char* kExportSaved = "诊断包已保存。";
constexpr const char* kExportSavedAndLocated = "诊断包已保存，文件管理器已为你定位文件。";
constexpr const char* kExportSavedFolderOpened = "诊断包已保存，已打开它所在的文件夹。";
constexpr const char* kExportSavedFolderNotOpened = "诊断包已保存，但没能打开它所在的文件夹。";
constexpr const char* kExportFailed = "诊断包生成失败：";

// "yyyyMMdd-HHmm" on the wall clock of the zone the program follows. Digits
// are written by hand: no locale or calendar setting changes them.
std::string diagnosticFilenameTimestamp(Timestamp now) {
    const auto day = LocalCalendar::day(now, {});
    const auto hour = LocalCalendar::hour(now, {});
    const auto minute = LocalCalendar::minute(now, {});
    char text[32];
    if (day && hour && minute) {
        std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d", day->year, day->month, day->day, *hour, *minute);
        return text;
    }
    // No calendar at all: UTC, from "YYYY-MM-DDTHH:MM:SSZ".
    const std::string iso = formatISO8601(now);
    return iso.substr(0, 4) + iso.substr(5, 2) + iso.substr(8, 2) + "-" + iso.substr(11, 2) + iso.substr(14, 2);
}

}  // namespace

std::string AppModel::appVersion() const {
#ifdef QUENBY_APP_VERSION
    return QUENBY_APP_VERSION;
#else
    return "开发版";
#endif
}

std::string AppModel::appBuildNumber() const {
#ifdef QUENBY_BUILD_NUMBER
    return QUENBY_BUILD_NUMBER;
#else
    return "—";
#endif
}

std::string AppModel::appVersionLabel() const { return "版本 " + appVersion() + "（Build " + appBuildNumber() + "）"; }

std::string AppModel::versionCopyText() const {
    return "Ambrel " + appVersion() + " (" + appBuildNumber() + ") · " + operatingSystemVersionText();
}

AmbrelDiagnosticSnapshot AppModel::diagnosticSnapshot() const {
    AmbrelDiagnosticSnapshot s;
    s.generatedAt = deps_.main.clock().now();
    s.appVersion = appVersion();
    s.buildNumber = appBuildNumber();
    s.bundleIdentifier = kQuenbyApplicationIdentifier;
    s.appPath = ApplicationRelauncher::currentProgram().string();
    s.macOSVersion = operatingSystemVersionText();
    s.architecture = machineArchitecture();
    s.captureState = rawValue(state_);
    s.accessibilityGranted = accessibilityPermissionGranted_;
    s.installationIssue = installationIssue_;
    s.automaticMemoriesEnabled = runtimeEnabled_;
    s.observedContentAuthorized = agents_->modelContentAuthorized();
    const AgentBindingSettings& settings = agents_->agentSettings();
    const bool localMode = !agents_->isCloudMode();
    for (const LocalAgentConfiguration& agent : settings.agents) {
        const AgentConnectionStatus status = agents_->connectionStatus(agent);
        s.agents.push_back({
            .id = agent.id,
            .name = agent.displayName,
            .kind = rawValue(agent.kind),
            .selected = localMode && settings.selectedAgentID == agent.id,
            .executablePath = agent.executablePath,
            .connectionState = rawValue(status.state),
            .connectionDetail = status.detail,
            .checkedAt = status.checkedAt,
            .lastVerifiedAt = agent.lastVerifiedAt ? std::optional<StoredDate>(*agent.lastVerifiedAt) : std::nullopt,
            .accountLabel = status.accountLabel,
        });
    }
    const std::vector<MemoryPreview>& previews = memories();
    s.storage.memoryPreviewCount = static_cast<int64_t>(previews.size());
    if (!previews.empty())
        s.storage.latestMemoryAt = std::ranges::max(previews, {}, &MemoryPreview::windowEndedAt).windowEndedAt;
    s.storage.recommendationCount = static_cast<int64_t>(recommendations_.size());
    return s;
}

void AppModel::exportDiagnostics() {
    if (isExportingDiagnostics_ || isChoosingDiagnosticDestination_ || !deps_.chooseDiagnosticDestination) return;
    const std::string proposedName =
        "Ambrel诊断-" + diagnosticFilenameTimestamp(deps_.main.clock().now()) + ".zip";
    // The dialog runs a nested event loop: the model is checked again after it.
    OwnerGuard::Token alive = alive_;
    isChoosingDiagnosticDestination_ = true;
    std::optional<std::filesystem::path> destination;
    try {
        destination = deps_.chooseDiagnosticDestination(proposedName);
    } catch (const std::exception& e) {
        AmbrelLog::diagnostics().error("Save dialog failed: " + privateValue(e.what()));
    }
    if (!OwnerGuard::alive(alive)) return;
    isChoosingDiagnosticDestination_ = false;
    if (!destination || destination->empty() || isPreparingForTermination_) return;

    AmbrelDiagnosticSnapshot snapshot = diagnosticSnapshot();
    isExportingDiagnostics_ = true;
    diagnosticExportMessage_ = kExportStarted;
    AmbrelLog::diagnostics().notice("User started diagnostic export");
    notifyChanged();
    diagnosticExportStop_ = std::stop_source();
    runJob<bool>(
        "diagnostics", "export diagnostic package",
        [destination = *destination, snapshot = std::move(snapshot), dataRoot = deps_.dataRoot,
         options = deps_.diagnosticExport](std::stop_token stop) {
            AmbrelDiagnosticExporter::exportPackage(destination, snapshot, dataRoot, options, stop);
            return true;
        },
        [this, destination = *destination](JobOutcome<bool> exported) {
            if (exported.value) {
                diagnosticExportMessage_ = kExportSaved;
                AmbrelLog::diagnostics().notice("Diagnostic export completed");
                revealDiagnosticPackage(destination);
            } else {
                diagnosticExportMessage_ = kExportFailed + exported.errorDescription;
                AmbrelLog::diagnostics().error("Diagnostic export failed: " + privateValue(exported.errorDescription));
            }
            isExportingDiagnostics_ = false;
            notifyChanged();
        },
        diagnosticExportStop_.get_token());
}

void AppModel::revealDiagnosticPackage(const std::filesystem::path& file) {
    const std::filesystem::path folder = file.parent_path();
    // A later export's message is not overwritten by this one's outcome.
    const uint64_t exportNumber = ++diagnosticRevealNumber_;
    const auto tell = [this, exportNumber](const char* message) {
        if (exportNumber != diagnosticRevealNumber_ || isExportingDiagnostics_) return;
        diagnosticExportMessage_ = message;
        notifyChanged();
    };
    const auto openFolder = [this, folder, tell] {
        revealFolder("revealDiagnosticPackage", folder, [tell](OpenerVerdict verdict) {
            if (verdict == OpenerVerdict::opened) tell(kExportSavedFolderOpened);
            if (verdict == OpenerVerdict::failed) tell(kExportSavedFolderNotOpened);
        });
    };
    if (!deps_.revealFile) {
        openFolder();
        return;
    }
    runJob<bool>(
        "diagnostics", "reveal diagnostic package",
        [reveal = deps_.revealFile, file](std::stop_token) { return reveal(file); },
        [tell, openFolder](JobOutcome<bool> revealed) {
            if (revealed.value && *revealed.value)
                tell(kExportSavedAndLocated);
            else
                openFolder();
        });
}

}  // namespace quenby::app

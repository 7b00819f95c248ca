// The model's privacy and storage actions: clearing the recorded history,
// the memory folder, and the observation settings (typed text and the
// never-observe rules).

#include <algorithm>
#include <chrono>
#include <system_error>

#include "QuenbyApp/common/AmbrelLog.h"
#include "QuenbyApp/shell/AppModel.h"
#include "QuenbyApp/shell/ObservationExclusion.h"
#include "QuenbyCore/events/ObservationSettingsStore.h"
#include "QuenbyCore/foundation/FileIO.h"

namespace quenby::app {

void AppModel::clearHistory(std::function<void()> done) {
    const bool wasRunning = deps_.capture.state() == CaptureState::running;
    deps_.capture.stop();
    state_ = deps_.capture.state();
    notifyChanged();
    CaptureControl* capture = &deps_.capture;
    runJob<bool>(
        "capture", "clear recorded history",
        [capture](std::stop_token) {
            capture->clearAllHistory();
            return true;
        },
        [this, wasRunning, done](JobOutcome<bool> cleared) {
            if (!cleared.value) {
                AmbrelLog::capture().error("Clearing the history failed: " + privateValue(cleared.errorDescription));
                reportActionFailure("clearHistory", cleared.errorDescription);
            } else {
                reportActionSuccess("clearHistory");
                if (wasRunning) startCaptureIfPermitted();
            }
            done();
        });
}

std::optional<std::filesystem::path> AppModel::prepareMemoriesFolder() {
    if (!deps_.memory) return std::nullopt;
    const std::filesystem::path folder = deps_.memory->memoryFolder();
    try {
        createPrivateDirectories(folder);
    } catch (const std::exception& e) {
        setErrorMessage(std::string(e.what()));
        return std::nullopt;
    }
    return folder;
}

namespace {

constexpr const char* kFolderNotOpened = "无法打开文件夹：没有找到可以显示它的文件管理器。";

// The opener's own verdict is awaited this long; past it the opener runs on
// untouched and nothing more is said.
constexpr std::chrono::seconds kFolderOpenerPatience{30};

}  // namespace

void AppModel::revealFolder(const std::string& action, const std::filesystem::path& folder,
                            std::function<void(OpenerVerdict)> done) {
    std::function<OpenerVerdict(const std::filesystem::path&, std::stop_token)> open = deps_.openFolder;
    if (!open && deps_.desktopOpener)
        open = [opener = deps_.desktopOpener](const std::filesystem::path& target, std::stop_token stop) {
            return opener->openFolderAndWait(target, kFolderOpenerPatience, std::move(stop));
        };
    if (!open) open = [](const std::filesystem::path&, std::stop_token) { return OpenerVerdict::failed; };
    runJob<OpenerVerdict>(
        "lifecycle", "open folder", [open, folder](std::stop_token stop) { return open(folder, std::move(stop)); },
        [this, action, done = std::move(done)](JobOutcome<OpenerVerdict> outcome) {
            const OpenerVerdict verdict = outcome.value.value_or(OpenerVerdict::failed);
            if (verdict == OpenerVerdict::opened)
                reportActionSuccess(action);
            else if (verdict == OpenerVerdict::failed && !done)
                reportActionFailure(action, kFolderNotOpened);
            if (done) done(verdict);
        });
}

void AppModel::revealMemoriesFolder() {
    if (const auto folder = prepareMemoriesFolder()) revealFolder("revealMemories", *folder);
}

ObservationSettings AppModel::latestRequestedObservationSettings() const {
    // A change still being saved is not in effect yet; the next one builds on it.
    if (pendingObservationSaves_ > 0 && requestedObservationSettings_) return *requestedObservationSettings_;
    return deps_.capture.settings();
}

void AppModel::setCaptureTypedText(bool enabled) {
    ObservationSettings settings = latestRequestedObservationSettings();
    settings.captureTypedText = enabled;
    // Saved even while quitting: the quit waits for it.
    requestObservationSettings(std::move(settings));
}

void AppModel::addExclusion(ObservationRuleScope scope, const std::string& value) {
    const std::optional<ObservationRule> rule = makeExclusionRule(scope, value);
    if (!rule) return;
    ObservationSettings settings = latestRequestedObservationSettings();
    if (hasEquivalentRule(settings, *rule)) return;
    settings.rules.push_back(*rule);
    updateObservationSettings(std::move(settings));
}

void AppModel::removeObservationRule(const Uuid& id) {
    ObservationSettings settings = latestRequestedObservationSettings();
    std::erase_if(settings.rules, [&](const ObservationRule& rule) { return rule.id == id; });
    updateObservationSettings(std::move(settings));
}

void AppModel::restoreDefaultObservationSettings() { updateObservationSettings(ObservationSettings::safeDefault()); }

void AppModel::updateObservationSettings(ObservationSettings settings) {
    if (isPreparingForTermination_) return;
    requestObservationSettings(std::move(settings));
}

void AppModel::requestObservationSettings(ObservationSettings settings) {
    requestedObservationSettings_ = settings;
    ++pendingObservationSaves_;
    observationSettings_ = settings;
    captureTypedText_ = settings.captureTypedText;
    notifyChanged();
    CaptureControl* capture = &deps_.capture;
    OwnerGuard::Token alive = alive_;
    saves_.enqueue(
        ObservationSettingsStore::kFileName, [capture, settings] { capture->updateSettings(settings); },
        [this, alive](const std::optional<std::string>& error) {
            if (!OwnerGuard::alive(alive)) return;
            if (pendingObservationSaves_ > 0) --pendingObservationSaves_;
            if (pendingObservationSaves_ == 0) requestedObservationSettings_.reset();
            // The page shows what is in effect: after a failure at once, otherwise
            // once the last pending save has landed.
            if (error || pendingObservationSaves_ == 0) {
                observationSettings_ = deps_.capture.settings();
                captureTypedText_ = observationSettings_.captureTypedText;
                notifyChanged();
            }
            if (error) {
                AmbrelLog::capture().error("Saving the observation settings failed: " + privateValue(*error));
                setErrorMessage(*error);
            } else if (privacyRulesUnreadable_) {
                // Saved rules are known again: capture resumes with them.
                AmbrelLog::capture().notice("Privacy rules saved: capture records again");
                privacyRulesUnreadable_ = false;
                reportActionSuccess(kPrivacyRulesAction);
                notifyChanged();
                startCaptureIfPermitted();
            }
        });
}

}  // namespace quenby::app

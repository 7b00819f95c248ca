// The application model's self-updater: built once with the model, its state,
// available update, message and can-check flag mirrored into the model.

#include "QuenbyApp/common/AmbrelLog.h"
#include "QuenbyApp/shell/AppModel.h"
#include "QuenbyApp/shell/ApplicationRelauncher.h"

namespace quenby::app {

namespace {
// The number of 0.1 s waits for open dialogs before quitting anyway.
constexpr int kTerminationAttempts = 30;
}  // namespace

void AppModel::startUpdater() {
    if (!deps_.makeUpdater) return;
    updater_ = deps_.makeUpdater([this, alive = alive_.token()](const std::filesystem::path& program) {
        if (OwnerGuard::alive(alive)) relaunchInstalledUpdate(program);
    });
    if (!updater_) return;
    updater_->onChange = [this, alive = alive_.token()] {
        if (OwnerGuard::alive(alive)) mirrorUpdater();
    };
    // A copy that asks to be installed checks nothing while it asks: a moment
    // later it may have quit, or relaunched as the installed copy.
    updaterWaitsForInstallationAlert_ = installationIssue_.has_value();
    updaterStartPending_ = true;
    startUpdaterUnlessHeld();
}

void AppModel::installationAlertClosed() {
    updaterWaitsForInstallationAlert_ = false;
    startUpdaterUnlessHeld();
}

void AppModel::startUpdaterUnlessHeld() {
    if (!updater_ || !updaterStartPending_ || updaterWaitsForInstallationAlert_ || isRelaunching_ ||
        isPreparingForTermination_)
        return;
    updaterStartPending_ = false;
    updater_->start();
}

void AppModel::mirrorUpdater() {
    updateState_ = updater_->state();
    availableUpdate_ = updater_->availableUpdate();
    updateMessage_ = updater_->message();
    canCheckForUpdates_ = updater_->canCheckForUpdates();
    hasFrameworkUpdater_ = updater_->configuration().has_value();
    notifyChanged();
}

void AppModel::installOrCheckForUpdates() {
    if (!updater_) return;
    if (updater_->state() == AmbrelUpdateState::readyToInstall && updater_->confirmPreparedUpdate()) return;
    updater_->check();
}

void AppModel::checkForUpdates() {
    deps_.main.post([this, alive = alive_.token()] {
        if (OwnerGuard::alive(alive) && updater_) updater_->check();
    });
}

void AppModel::showUpdateInFocus() {
    if (updater_) updater_->showUpdateInFocus();
}

void AppModel::relaunchInstalledUpdate(const std::filesystem::path& program) {
    // The new copy is in place: start it once this process has quit.
    if (deps_.scheduleRelaunch)
        deps_.scheduleRelaunch(program);
    else
        ApplicationRelauncher::start(program);
    isRelaunching_ = true;
    AmbrelLog::lifecycle().info("Relaunching into the installed update");
    terminateWhenSheetsClose(kTerminationAttempts);
    notifyChanged();
}

}  // namespace quenby::app

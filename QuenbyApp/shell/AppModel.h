#pragma once

// The application's central model and facade: capture state and the master
// switch, the agent connections (through AgentController), the memory work
// (through MemoryController), the runtime issue log and the start-up task. Plain C++ on the main executor; the interface
// layer only observes it and forwards the user's actions.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "QuenbyApp/agents/AgentController.h"
#include "QuenbyApp/agents/AgentLoginFlows.h"
#include "QuenbyApp/common/BackgroundJobs.h"
#include "QuenbyApp/connectors/ConnectorController.h"
#include "QuenbyApp/markers/WorkMarkerController.h"
#include "QuenbyApp/shell/AmbrelSurfaceControl.h"
#include "QuenbyApp/shell/AmbrelUpdateState.h"
#include "QuenbyCore/activework/store/ActiveWorkStore.h"
#include "QuenbyApp/shell/AmbrelDiagnosticIssueStore.h"
#include "QuenbyApp/shell/AmbrelRuntimeEnvironment.h"
#include "QuenbyApp/shell/CaptureControl.h"
#include "QuenbyApp/cloud/CloudAccountController.h"
#include "QuenbyApp/common/CloudAccountAccess.h"
#include "QuenbyApp/shell/MemoryController.h"
#include "QuenbyApp/shell/MemoryEngine.h"
#include "QuenbyApp/shell/RuntimeStatusText.h"
#include "QuenbyApp/shell/diagnostics/AmbrelDiagnosticExporter.h"
#include "QuenbyApp/update/AmbrelUpdater.h"
#include "QuenbyApp/common/SettingsSaveChain.h"
#include "QuenbyCore/capture/AmbrelRuntime.h"
#include "QuenbyCore/capture/AutomaticWorkAvailability.h"
#include "QuenbyCore/events/ObservationSettings.h"
#include "QuenbyCore/foundation/NotificationCenter.h"
#include "QuenbyCore/foundation/OwnerGuard.h"
#include "QuenbyCore/foundation/Preferences.h"
#include "QuenbyCore/foundation/Scheduler.h"
#include "QuenbyApp/period/PeriodSheetServices.h"
#include "QuenbyCore/platform/DesktopOpener.h"

namespace quenby {
class ActivityUsageStore;
class SegmentStore;
}  // namespace quenby

namespace quenby::app {

class AmbrelHomeController;

struct AppModelDependencies {
    CaptureControl& capture;
    AgentBindingSettingsStore& agentSettingsStore;
    AmbrelRuntime& runtime;
    const AutomaticWorkAvailability& availability;
    Preferences& defaults;
    const AgentToolkit& toolkit;
    // Whether the process may use the accessibility interface now (never prompts).
    std::function<bool()> accessibilityTrusted;
    // The data root: the issue log lives in its "diagnostics" folder.
    std::filesystem::path dataRoot;
    Scheduler& main;    // the main thread's executor
    Scheduler& writer;  // the serial settings writer
    // Where the model's background jobs run: null gives each job a thread of
    // its own (the application); tests pass their manual scheduler.
    Scheduler* jobScheduler = nullptr;
    // Subsystems that may be absent: the cloud account (absent: local mode)
    // and the memory engine (absent: an empty memories list, no memory pass,
    // no timer, and summaries and questions do nothing).
    CloudAccountAccess* cloud = nullptr;
    MemoryEngine* memory = nullptr;
    // The data root's cloud account service: when given (and `cloud` is not),
    // the model builds its own account controller over it.
    std::shared_ptr<CloudAccountService> cloudService;
    // Opens the agents' sign-in and installation scripts and runs sign-out;
    // absent: those flows are not offered (agentLoginFlows() is null).
    AgentTerminalFlows* terminalFlows = nullptr;
    // Turns the desktop's accessibility switch on and answers whether the
    // interface may be used now. Blocking (a bus call): runs as a job.
    std::function<bool()> requestAccessibility;
    // Starts the relauncher of the given program; throws when it cannot be
    // started. Absent: ApplicationRelauncher.
    std::function<void(const std::filesystem::path& program)> scheduleRelaunch;
    // Where the running copy lives and its installation; absent: the copy
    // counts as installed (no installation issue, nothing to install).
    const AmbrelRuntimeEnvironment* runtimeEnvironment = nullptr;
    // The active-work files; absent: no recommendation history.
    ActiveWorkStore* activeWorkStore = nullptr;
    // The capture's usage records and raw events, read by the home page's
    // period review; absent: no usage report and no time review is loaded.
    ActivityUsageStore* usageStore = nullptr;
    SegmentStore* segmentStore = nullptr;
    NotificationCenter& center = NotificationCenter::shared();
    // The work markers: the controller exists only when all four are given.
    // The hot key and the memory store must outlive the model.
    GlobalHotKey* markerHotKey = nullptr;
    std::shared_ptr<markers::WorkMarkerStore> workMarkers;
    MemoryStore* memoryStore = nullptr;
    WorkMarkerControllerDependencies::Capture captureWorkMarker;
    // The floating panel; absent: no panel (marker receipts go to the
    // receipt presenter, and nothing opens the work list).
    AmbrelSurfaceControl* surface = nullptr;
    // Opens the review's memory files; absent: they never open.
    DesktopOpener* desktopOpener = nullptr;
    // Returns to an item's work context (the panel's restorer); absent: never.
    WorkContextRestoration restoreContext;
    // Shows a folder in the user's file manager and answers the opener's
    // verdict. Blocking (waits for xdg-open's exit status): runs as a job.
    // Absent: the desktop opener's openFolderAndWait, else folders never open.
    std::function<OpenerVerdict(const std::filesystem::path& folder, std::stop_token)> openFolder;
    // Asks the user where to save the diagnostic package, proposing a file
    // name; modal, on the main thread; none when cancelled. Absent: exporting
    // does nothing.
    std::function<std::optional<std::filesystem::path>(const std::string& proposedName)> chooseDiagnosticDestination;
    // Shows a saved file selected in the file manager and answers whether
    // that worked. Blocking (a bus call): runs as a job. Absent or failed:
    // the file's folder is opened as openFolder opens folders.
    std::function<bool(const std::filesystem::path& file)> revealFile;
    // How the diagnostic package is built; empty members take the defaults.
    AmbrelDiagnosticExporter::Options diagnosticExport;
    // Builds the self-updater, given how an installed update relaunches (the
    // relauncher of that program, then the guarded quit). Absent: no updater
    // (idle, nothing to check).
    std::function<std::unique_ptr<AmbrelUpdater>(std::function<void(const std::filesystem::path&)> relaunch)>
        makeUpdater;
    // The suite connector over "<data root>/connectors": the controller exists
    // only with a secret store for its credentials (which must outlive the
    // model). Absent members: the suite's production client, the loopback
    // browser authorisation through the desktop opener (without one a connect
    // fails with the unavailable text), and a published-state mirror of the
    // model's own.
    SecretStore* connectorSecrets = nullptr;
    std::shared_ptr<TidewellSuiteAccess> connectorClient;
    TidewellAuthorizerFactory connectorAuthorizer;
    std::shared_ptr<ConnectorPublishedState> connectorState;
};

// The controllers the model is made of, built by AppAssembly over the model's
// jobs, its saves and the model as their host; each is null when the program
// gave nothing it needs (the agent controller is always there).
struct AppModelParts {
    std::unique_ptr<CloudAccountController> cloud;
    std::unique_ptr<AgentController> agents;
    std::unique_ptr<AgentLoginFlows> loginFlows;
    std::unique_ptr<MemoryController> memory;
    std::unique_ptr<WorkMarkerController> markers;
    std::unique_ptr<ConnectorController> connectors;
};

// Main-thread object: every function must be called on the main executor.
// Built only by AppAssembly.
class AppModel final : private AgentControllerHost, private MemoryControllerHost, private AgentLoginFlowsHost {
public:
    static constexpr const char* kShowAmbrelKey = "ambrel.ambrelVisible";
    static constexpr const char* kRecommendationsKey = "ambrel.recommendationsEnabled";

    // Asks every background job to stop and waits for it to end before any
    // object the jobs use goes. A job that waits on the main executor must be
    // released by it (the application closes its main scheduler first).
    ~AppModel() override;
    AppModel(const AppModel&) = delete;
    AppModel& operator=(const AppModel&) = delete;

    // ---- Observation ----
    // `observer` runs on the main thread after any published value changed.
    uint64_t addChangeObserver(std::function<void()> observer);
    void removeChangeObserver(uint64_t token);

    // ---- Published state ----
    CaptureState state() const { return state_; }
    const ObservationSettings& observationSettings() const { return observationSettings_; }
    const std::optional<std::string>& errorMessage() const { return errorMessage_; }
    bool captureTypedText() const { return captureTypedText_; }
    // The saved privacy rules could not be read at start: capture is not
    // started (and its coordinator records nothing) until rules are saved or
    // the default rules are chosen.
    bool privacyRulesUnreadable() const { return privacyRulesUnreadable_; }
    bool isAmbrelVisible() const { return isAmbrelVisible_; }
    bool isRecommendationsEnabled() const { return isRecommendationsEnabled_; }
    bool accessibilityPermissionGranted() const { return accessibilityPermissionGranted_; }
    const std::optional<std::string>& installationIssue() const { return installationIssue_; }
    const std::optional<std::string>& updateMessage() const { return updateMessage_; }
    bool runtimeEnabled() const override { return runtimeEnabled_; }
    bool runtimeIsFinishing() const { return runtimeIsFinishing_; }
    bool runtimeHasExplicitChoice() const { return runtimeHasExplicitChoice_; }
    bool desktopAvailable() const { return desktopAvailable_; }
    bool hasFinishedStartUp() const { return hasFinishedStartUp_; }
    // Runs `done` on the main thread once start-up has checked the saved
    // agents' connections (at once when it has): only then can a ready one be
    // told apart. Never runs when start-up stops before that check.
    void whenStartUpAgentsChecked(std::function<void()> done);

    AgentController& agents() { return *agents_; }
    // The sign-in, sign-out and installation flows; null without terminal flows.
    AgentLoginFlows* agentLoginFlows() { return loginFlows_.get(); }
    const AgentLoginFlows* agentLoginFlows() const { return loginFlows_.get(); }
    const AgentController& agents() const { return *agents_; }
    // Null when the model was built without a memory engine.
    MemoryController* memory() { return memory_.get(); }
    const MemoryController* memory() const { return memory_.get(); }

    // The work markers; null when the model was built without them.
    WorkMarkerController* markers() { return markers_.get(); }
    const WorkMarkerController* markers() const { return markers_.get(); }
    // Opens web addresses and files for the pages; null when absent. Blocking
    // calls run as jobs.
    DesktopOpener* desktopOpener() const { return deps_.desktopOpener; }

    // The suite connector; null when the model was built without a secret store.
    ConnectorController* connectors() { return connectors_.get(); }
    const ConnectorController* connectors() const { return connectors_.get(); }

    // Where a marker's receipt is shown when the model has no panel.
    void setMarkerReceiptPresenter(WorkMarkerController::Receipt presenter) {
        markerReceiptPresenter_ = std::move(presenter);
    }

    // ---- Recommendation history ----
    // The stored recommendation records, newest first (records of one moment
    // in their stored order).
    const std::vector<AmbrelRecommendationRecord>& recommendations() const { return recommendations_; }
    // Reloads them from the presentation state off the main thread; a failed
    // load goes to errorMessage and keeps the list. `done` runs on the main thread.
    void refreshRecommendations(std::function<void()> done = [] {});

    // ---- Status texts (computed on each read) ----
    std::string statusLabel() const { return statusText().statusLabel; }
    std::string runtimeDetail() const { return statusText().runtimeDetail; }
    RuntimeStatusText statusText() const;

    // ---- Operations ----
    // The master switch.
    void setRuntimeEnabled(bool enabled) override;
    // Tells the runtime which destination may receive observed content.
    void refreshModelAuthorization() override;
    // One automatic memory pass when it is due; never fails to the caller.
    void runAutomaticSummaryIfDue(std::function<void()> done = [] {}) override;
    // After a wake, a session activation or the application becoming active.
    void recoverRuntimeAfterInterruption(std::function<void()> done = [] {});
    // ---- Privacy and storage (defined in AppModelPrivacy.cpp) ----
    // Stops capture, deletes the recorded events and usage records, and starts
    // capture again when it was running. A failure goes to errorMessage and
    // leaves capture stopped.
    void clearHistory(std::function<void()> done = [] {});
    // Creates the memory folder (0700) when missing and answers it for the
    // file manager; a failure goes to errorMessage and answers none.
    std::optional<std::filesystem::path> prepareMemoriesFolder();
    // Each change below starts from the newest settings requested and is saved
    // through the one settings writer; a failed save publishes the settings in
    // effect again and its error in errorMessage.
    void setCaptureTypedText(bool enabled);
    // A do-not-observe rule for an application id or a website; a blank value,
    // a website without a host or a rule that exists already changes nothing.
    void addExclusion(ObservationRuleScope scope, const std::string& value);
    void removeObservationRule(const Uuid& id);
    // Saves the default rules in place of rules that could not be read.
    void restoreDefaultObservationSettings();
    // A page's own failure text (an application that cannot be identified).
    void showErrorMessage(std::string message) { setErrorMessage(std::move(message)); }
    // The outcome of a user action whose failure the pages' banner shows:
    // a failure becomes errorMessage, remembered as `action`'s; a success of
    // the same action takes its failure away again (another's stays).
    void reportActionFailure(const std::string& action, std::string message);
    void reportActionSuccess(const std::string& action);
    // The user closed the banner.
    void dismissErrorMessage() { setErrorMessage(std::nullopt); }
    // Shows `folder` in the file manager, as a job. Without `done` a failure
    // is reported as `action`'s; with it, `done` hears the opener's verdict on
    // the main thread and tells the user itself. An undecided opener is told
    // nothing: it runs on, and whatever it started is the user's.
    void revealFolder(const std::string& action, const std::filesystem::path& folder,
                      std::function<void(OpenerVerdict)> done = {});
    void revealMemoriesFolder();
    // The capture loop, for the application chooser's bracket.
    CaptureControl& capture() { return deps_.capture; }

    // The capsule preference; stored under "ambrel.ambrelVisible". Showing
    // starts the panel at once when it was not started.
    void setAmbrelVisible(bool visible);
    // The proactive-recommendation switch; stored under
    // "ambrel.recommendationsEnabled", published, and handed to the panel.
    // Deletes nothing.
    void setRecommendationsEnabled(bool enabled);
    // Starts the panel 0.5 s later, once per process; asked each time the
    // main window's content or the status menu is shown.
    void scheduleAmbrelSurfaceStart();
    bool hasStartedAmbrelSurface() const { return hasStartedAmbrelSurface_; }
    // Opens the panel's work list. A panel not started yet starts first with
    // the saved capsule and recommendation choices, and the delayed start is
    // dropped.
    void showCurrentWork();

    // ---- Home page (AppModelHome.cpp) ----
    // The one home controller, made on first use; lives as long as the model.
    AmbrelHomeController& homeController();
    // How the review's detail sheets open memory files and work contexts.
    PeriodSheetServices periodSheetServices();
    // The stores the home controller reads; null when absent.
    ActiveWorkStore* activeWorkStore() const { return deps_.activeWorkStore; }
    MemoryStore* memoryStore() const { return deps_.memoryStore; }
    ActivityUsageStore* usageStore() const { return deps_.usageStore; }
    SegmentStore* segmentStore() const { return deps_.segmentStore; }
    NotificationCenter& notificationCenter() { return deps_.center; }
    // Runs `work` as one of the model's jobs and hands its outcome to `then`
    // on the main thread, unless the model has gone by then. `alsoStopOn`
    // stops it early, as stopAll() does.
    template <class R>
    void runJob(std::string area, std::string name, std::function<R(std::stop_token)> work,
                std::function<void(JobOutcome<R>)> then, std::stop_token alsoStopOn = {}) {
        jobs_.run<R>(std::move(area), std::move(name), std::move(work), deps_.main, alive_, std::move(then),
                     std::move(alsoStopOn));
    }
    // Records one background failure in the issue log without waiting for the write.
    void recordDiagnosticIssue(const std::string& category, const std::string& summary, const std::string& detail,
                               AmbrelDiagnosticIssue::Impact impact) override;

    // The second phase of quitting: refuses (answering false, with the reason in
    // updateMessage) while an agent job, a diagnostic export or any runtime
    // operation is open;
    // otherwise awaits pending settings saves, saves the agent settings and
    // stops capture with a flush, then answers true. A failed save or flush
    // refuses the quit and resumes the runtime; capture is started again only
    // when the flush had stopped it. `done` runs on the main thread.
    void prepareForTermination(std::function<void(bool)> done);
    // Asks the agent job in flight (a memory pass, summary or question, a
    // connection test or inspection) and a diagnostic export to stop, so that
    // a quit that cannot wait (a signal, the session ending) finds no job open
    // once it has ended. Its agent process ends; the job records no failure;
    // the export removes what it wrote. Does not wait.
    void stopAgentJobs();

    // ---- Permission and relaunch ----
    // Re-reads the accessibility trust (no bus round trip).
    void refreshSystemPermissions();
    // Turns the desktop's accessibility switch on (only on the user's request);
    // refused with the installation text for an uninstalled copy.
    void requestAccessibilityPermission();
    // Whether a relaunch is recommended for a granted permission to take effect.
    bool permissionRestartRecommended() const;
    bool hasRequestedAccessibilityPermission() const { return hasRequestedAccessibilityPermission_; }
    bool isRelaunching() const { return isRelaunching_; }
    bool isPreparingToQuit() const { return isPreparingForTermination_; }
    // Starts the relauncher, then asks to quit once no dialog is open; the
    // relauncher opens this program again once this process has exited.
    void relaunchApplication();
    // Installs the running copy into the applications folder (as a job), then
    // starts the relauncher of the installed program and asks to quit. Does
    // nothing without an installation issue or while a relaunch is under way.
    // A failure is recorded, logged and handed to the failure presenter; the
    // copy keeps running.
    void installAndRelaunch();
    // The launch's installation alert was answered. A copy that asks to be
    // installed starts its updater only now, unless it is being installed
    // (then only if that fails) or is preparing to quit.
    void installationAlertClosed();
    // How the model shows a failed installation (the application's alert).
    void setInstallationFailurePresenter(std::function<void()> presenter) {
        installationFailurePresenter_ = std::move(presenter);
    }
    // The running copy's environment; null when the model runs without one.
    const AmbrelRuntimeEnvironment* runtimeEnvironment() const { return deps_.runtimeEnvironment; }
    // How the model asks the application to quit once no dialog is open (the
    // delegate's sheet wait, given the number of 0.1 s waits allowed).
    void setTerminationRequester(std::function<void(int remainingAttempts)> requester) {
        terminationRequester_ = std::move(requester);
    }
    // Asks the application to quit once no dialog is open (nothing without a requester).
    void terminateWhenSheetsClose(int remainingAttempts) {
        if (terminationRequester_) terminationRequester_(remainingAttempts);
    }

    // ---- Version and diagnostic package (AppModelDiagnostics.cpp) ----
    // The build's version ("开发版" without one) and build number ("—" without one).
    std::string appVersion() const;
    std::string appBuildNumber() const;
    // "版本 <version>（Build <build>）"
    std::string appVersionLabel() const;
    // "Ambrel <version> (<build>) · <operating system>"
    std::string versionCopyText() const;
    // Asks where to save, then builds the package in the background; nothing
    // while one is being built.
    void exportDiagnostics();
    bool isExportingDiagnostics() const { return isExportingDiagnostics_; }
    // The last progress or result text of an export; never cleared.
    const std::optional<std::string>& diagnosticExportMessage() const { return diagnosticExportMessage_; }

    // ---- Updates: the updater's mirror (idle, nothing to check, without one) ----
    AmbrelUpdateState updateState() const { return updateState_; }
    bool hasAvailableUpdate() const { return availableUpdate_.has_value(); }
    const std::optional<AmbrelUpdateManifest>& availableUpdate() const { return availableUpdate_; }
    bool canCheckForUpdates() const { return canCheckForUpdates_; }
    // Whether a working updater exists (its configuration was valid at start).
    bool hasFrameworkUpdater() const { return hasFrameworkUpdater_; }
    AmbrelUpdater* updater() { return updater_.get(); }
    // The update button: installs a prepared update when one is ready and its
    // driver takes it; otherwise a user-initiated check.
    void installOrCheckForUpdates();
    // The second entry: a user-initiated check from a task on the main thread.
    void checkForUpdates();
    // A second launch: an update awaiting its answer comes into focus.
    void showUpdateInFocus();

    const AmbrelDiagnosticIssueStore& diagnosticIssueStore() const { return diagnosticIssueStore_; }
    // The user defaults the pages keep their own view state in.
    Preferences& defaults() { return deps_.defaults; }
    // The main thread's executor, for the pages' own timers.
    Scheduler& mainScheduler() { return deps_.main; }
    // Where the pages' own background jobs run; null: a thread each.
    Scheduler* jobScheduler() const { return deps_.jobScheduler; }
    // The serial settings writer, where the pages' small file work runs.
    Scheduler& settingsWriter() { return deps_.writer; }
    // The cloud account; null when the model runs without one (local mode).
    CloudAccountAccess* cloudAccount() { return deps_.cloud; }
    const CloudAccountAccess* cloudAccount() const { return deps_.cloud; }
    // The account controller the model built over `cloudService`, for the
    // account page and the onboarding's cloud face; null otherwise.
    CloudAccountController* cloudAccountController() { return cloudController_.get(); }

private:
    friend class AppAssembly;

    // The first values, read from the environment now; the controllers come
    // with receive().
    explicit AppModel(AppModelDependencies dependencies);
    // Takes the controllers, wires the model to them and to the program's
    // callbacks in its fixed order and posts the start-up task to the main
    // executor (it runs after assembly has returned). Once, right after construction.
    void receive(AppModelParts parts);

    // The memory previews, newest window first; empty without a memory engine.
    const std::vector<MemoryPreview>& memories() const;
    // Reloads the memories list, when there is a memory engine; `done` runs on
    // the main thread when it ends.
    void refreshMemories(std::function<void()> done);

    // Marks the panel started, once per process, and starts it.
    void startAmbrelSurface(bool showCapsule);
    // AgentControllerHost
    bool isPreparingForTermination() const override { return isPreparingForTermination_; }
    void setErrorMessage(std::optional<std::string> message) override;
    void configureAutomaticSummaryTimer() override;
    void startAutomaticSummaryPass() override;
    void agentStateDidChange() override { notifyChanged(); }
    // AgentLoginFlowsHost
    void loginFlowsDidChange() override { notifyChanged(); }
    // MemoryControllerHost
    void memoryStateDidChange() override { notifyChanged(); }

    void updateObservationSettings(ObservationSettings settings);
    void requestObservationSettings(ObservationSettings settings);
    ObservationSettings latestRequestedObservationSettings() const;

    // The model's state for the diagnostic package, now.
    AmbrelDiagnosticSnapshot diagnosticSnapshot() const;
    // Shows the saved package in the file manager, else its folder.
    void revealDiagnosticPackage(const std::filesystem::path& file);

    void runStartUpTask();
    void startCaptureIfPermitted();
    void armAutomaticSummaryRetry();
    void startAutomaticFollowUp();
    void onAvailabilityChanged();
    void mirrorRuntime();
    void notifyChanged();
    template <class F>
    void onMain(F&& f);

    AppModelDependencies deps_;
    OwnerGuard alive_;

    CaptureState state_ = CaptureState::stopped;
    ObservationSettings observationSettings_;
    std::optional<std::string> errorMessage_;
    // The user action whose failure errorMessage_ shows, if it is one.
    std::optional<std::string> errorAction_;
    std::vector<AmbrelRecommendationRecord> recommendations_;
    // The revision of the newest load asked for, and of the one whose answer
    // recommendations_ holds.
    uint64_t recommendationsRequested_ = 0;
    uint64_t recommendationsShown_ = 0;
    bool captureTypedText_ = true;
    bool isAmbrelVisible_ = false;
    bool isRecommendationsEnabled_ = true;
    bool isExportingDiagnostics_ = false;
    std::optional<std::string> diagnosticExportMessage_;
    // The save dialog is open (it runs a nested event loop).
    bool isChoosingDiagnosticDestination_ = false;
    // Stops the running export; a new one per export.
    std::stop_source diagnosticExportStop_;
    // Counts the saved packages shown, so only the newest one's outcome is told.
    uint64_t diagnosticRevealNumber_ = 0;
    bool hasStartedAmbrelSurface_ = false;
    std::optional<TaskId> ambrelSurfaceStartTask_;
    bool accessibilityPermissionGranted_ = false;
    std::optional<std::string> installationIssue_;
    std::optional<std::string> updateMessage_;
    // The self-updater and its mirror (AppModelUpdates.cpp).
    std::unique_ptr<AmbrelUpdater> updater_;
    AmbrelUpdateState updateState_ = AmbrelUpdateState::idle;
    std::optional<AmbrelUpdateManifest> availableUpdate_;
    bool canCheckForUpdates_ = false;
    bool hasFrameworkUpdater_ = false;
    // The updater is built with the model and started once nothing holds it.
    bool updaterStartPending_ = false;
    bool updaterWaitsForInstallationAlert_ = false;
    void startUpdater();
    void startUpdaterUnlessHeld();
    void mirrorUpdater();
    void relaunchInstalledUpdate(const std::filesystem::path& program);
    bool runtimeEnabled_ = false;
    bool runtimeIsFinishing_ = false;
    bool runtimeHasExplicitChoice_ = false;
    bool desktopAvailable_ = false;

    bool isPreparingForTermination_ = false;
    bool captureSettingsLoaded_ = false;
    bool privacyRulesUnreadable_ = false;
    // The banner of unreadable privacy rules is this action's: a save that works takes it away.
    static constexpr const char* kPrivacyRulesAction = "capture.privacyRules";
    bool isShowingCapturePermissionError_ = false;
    bool hasFinishedStartUp_ = false;
    bool startUpAgentsChecked_ = false;
    std::vector<std::function<void()>> startUpAgentsWaiters_;
    bool hasRequestedAccessibilityPermission_ = false;
    std::optional<Timestamp> lastPermissionRequestAt_;
    bool isRelaunching_ = false;
    // What observers last read of permissionRestartRecommended().
    bool toldRestartRecommended_ = false;
    std::function<void(int)> terminationRequester_;
    std::function<void()> installationFailurePresenter_;
    std::optional<std::string> observedModelDestinationID_;

    // The newest observation settings requested while saves of them are pending.
    std::optional<ObservationSettings> requestedObservationSettings_;
    size_t pendingObservationSaves_ = 0;

    SettingsSaveChain saves_;
    AmbrelDiagnosticIssueStore diagnosticIssueStore_;
    // Every job of the model and its controllers; emptied in the destructor.
    BackgroundJobs jobs_;
    std::unique_ptr<CloudAccountController> cloudController_;
    std::unique_ptr<AgentController> agents_;
    std::unique_ptr<MemoryController> memory_;
    std::unique_ptr<AgentLoginFlows> loginFlows_;
    std::unique_ptr<WorkMarkerController> markers_;
    std::unique_ptr<ConnectorController> connectors_;
    WorkMarkerController::Receipt markerReceiptPresenter_;
    NotificationCenter::Subscription productRuntimeObserver_;
    NotificationCenter::Subscription automaticAvailabilityObserver_;
    uint64_t nextObserverToken_ = 1;
    std::vector<std::pair<uint64_t, std::function<void()>>> observers_;
    // Last: it goes first, while everything it reads is still there.
    std::unique_ptr<AmbrelHomeController> homeController_;
};

}  // namespace quenby::app

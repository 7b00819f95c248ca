#include "QuenbyApp/shell/AppModel.h"
#include "QuenbyApp/shell/diagnostics/AmbrelDiagnosticSnapshot.h"

#include <exception>
#include <memory>
#include <utility>

#include "QuenbyApp/common/AmbrelLog.h"
#include "QuenbyApp/home/AmbrelHomeController.h"
#include "QuenbyApp/shell/AmbrelPreferences.h"
#include "QuenbyApp/shell/ApplicationRelauncher.h"

namespace quenby::app {

namespace {

using Step = std::function<void(std::function<void()> next)>;

// Runs asynchronous steps one after the other; each step calls `next` when done.
void runSteps(std::shared_ptr<std::vector<Step>> steps, size_t index, std::function<void()> finished) {
    if (index >= steps->size()) {
        finished();
        return;
    }
    (*steps)[index]([steps, index, finished] { runSteps(steps, index + 1, finished); });
}

// The summary of the issue recorded when a background job throws.
constexpr const char* kJobFailedSummary = "后台任务意外失败";
constexpr const char* kMarkerLoadFailureSummary = "读取工作标记失败，本次记忆未参考标记";
constexpr const char* kCaptureFailureSummary = "本地记录发生异常";
// The banner of failing event writes is this action's: the next write that works takes it away.
constexpr const char* kCaptureWriteAction = "capture.write";
constexpr const char* kQuitRefusal = "正在保存记录或处理后台任务，请完成后再次退出或重启安装。";
constexpr const char* kAccessibilityRequired =
    "当前Ambrel进程尚未获得“辅助功能”权限。请在“采集与隐私”中完成授权；如果刚打开开关，请退出并重新打开Ambrel。";

}  // namespace

template <class F>
void AppModel::onMain(F&& f) {
    OwnerGuard::Token alive = alive_;
    deps_.main.post([alive, f = std::forward<F>(f)]() mutable {
        if (OwnerGuard::alive(alive)) f();
    });
}

AppModel::AppModel(AppModelDependencies dependencies)
    : deps_(std::move(dependencies)),
      saves_(deps_.writer, deps_.main),
      diagnosticIssueStore_(AmbrelDiagnosticIssueStore::fileURLForDataRoot(deps_.dataRoot)),
      // Runs on the failed job's thread: the store and the clock are thread-safe.
      jobs_(
          [this](const std::string& area, const std::string&, const std::string& description) {
              diagnosticIssueStore_.append(AmbrelDiagnosticIssue::make(
                  area, kJobFailedSummary, description, AmbrelDiagnosticIssue::Impact::background,
                  deps_.main.clock().now()));
          },
          deps_.jobScheduler) {
    // 1. First values; those of the environment are read now.
    observationSettings_ = ObservationSettings::safeDefault();
    captureTypedText_ = true;
    accessibilityPermissionGranted_ = deps_.accessibilityTrusted ? deps_.accessibilityTrusted() : false;
    if (deps_.runtimeEnvironment) installationIssue_ = deps_.runtimeEnvironment->installationMessage();
    runtimeEnabled_ = deps_.runtime.isEnabled();
    runtimeIsFinishing_ = deps_.runtime.isFinishing();
    runtimeHasExplicitChoice_ = deps_.runtime.hasExplicitChoice();
    desktopAvailable_ = deps_.availability.isAvailable();
}

void AppModel::receive(AppModelParts parts) {
    // 2-3. The owned controllers, then the model's own handling of them.
    cloudController_ = std::move(parts.cloud);
    agents_ = std::move(parts.agents);
    loginFlows_ = std::move(parts.loginFlows);
    memory_ = std::move(parts.memory);
    markers_ = std::move(parts.markers);
    connectors_ = std::move(parts.connectors);
    if (markers_) {
        markers_->setOnChange([this] { notifyChanged(); });
        markers_->setOnReceipt([this](const std::string& text, bool isError) {
            if (deps_.surface)
                deps_.surface->showMarkerReceipt(text, isError);
            else if (markerReceiptPresenter_)
                markerReceiptPresenter_(text, isError);
        });
        if (deps_.surface) markers_->setOnShowWork([surface = deps_.surface] { surface->showWorkItems(); });
    }
    if (connectors_) connectors_->addChangeObserver([this] { notifyChanged(); });

    // 4. The runtime-switch mirror, updated synchronously on every change.
    productRuntimeObserver_ =
        deps_.center.addObserver(AmbrelRuntime::didChange, [this](const Notification&) { mirrorRuntime(); });

    // 5. The cloud account's changes re-derive the authorisation.
    if (deps_.cloud) {
        OwnerGuard::Token alive = alive_;
        deps_.cloud->setOnChange([this, alive] {
            if (OwnerGuard::alive(alive)) refreshModelAuthorization();
        });
    }

    // 7. Capture callbacks may come from any thread: state moves to the main thread.
    deps_.capture.setOnStateChange([this, alive = alive_.token()](CaptureState reported) {
        AmbrelLog::capture().notice(std::string("Capture state changed to ") + rawValue(reported));
        Scheduler& main = deps_.main;
        main.post([this, alive] {
            if (OwnerGuard::alive(alive)) {
                state_ = deps_.capture.state();
                notifyChanged();
            }
        });
    });
    deps_.capture.setOnError([this, alive = alive_.token()](const std::string& description) {
        AmbrelLog::capture().error("Capture pipeline error: " + privateValue(description));
        deps_.main.post([this, alive, description] {
            if (OwnerGuard::alive(alive)) {
                recordDiagnosticIssue("capture", kCaptureFailureSummary, description,
                                      AmbrelDiagnosticIssue::Impact::needsAttention);
                // Rules that could not be read have their own Chinese notice.
                if (!privacyRulesUnreadable_) setErrorMessage(description);
            }
        });
    });
    // Told once when event writes start failing and once when they work again.
    deps_.capture.setOnWriteFailureChange(
        [this, alive = alive_.token()](std::optional<CaptureWriteFailure> failure, const std::string& description) {
            if (failure)
                AmbrelLog::capture().error(std::string("Capture pipeline error (") + rawValue(*failure) +
                                           "): " + privateValue(description));
            else
                AmbrelLog::capture().notice("Capture writes work again");
            deps_.main.post([this, alive, failure, description] {
                if (!OwnerGuard::alive(alive)) return;
                if (!failure) {
                    reportActionSuccess(kCaptureWriteAction);
                    // Issues that could not be written meanwhile go to the file now.
                    AmbrelDiagnosticIssueStore* store = &diagnosticIssueStore_;
                    jobs_.start("diagnostics", "save held issues", [store](std::stop_token) { store->saveHeld(); });
                    return;
                }
                recordDiagnosticIssue("capture", kCaptureFailureSummary, description,
                                      AmbrelDiagnosticIssue::Impact::needsAttention);
                reportActionFailure(kCaptureWriteAction, captureWriteFailureText(*failure));
            });
        });

    // Failures that background work goes on after are recorded all the same;
    // they may come on any thread.
    Scheduler* main = &deps_.main;
    deps_.capture.setOnUsageStoreFailure([this, main, alive = alive_.token()](
                                             const std::string& issue, const std::string& description) {
        AmbrelLog::capture().error("Usage store failure: " + privateValue(description));
        main->post([this, alive, issue, description] {
            if (OwnerGuard::alive(alive))
                recordDiagnosticIssue("capture", issue, description, AmbrelDiagnosticIssue::Impact::background);
        });
    });
    if (deps_.memory) {
        deps_.memory->setOnMarkerLoadFailure(
            [this, main, alive = alive_.token()](const std::string& description) {
                AmbrelLog::memory().error("Work markers unreadable: " + privateValue(description));
                main->post([this, alive, description] {
                    if (OwnerGuard::alive(alive))
                        recordDiagnosticIssue("memory", kMarkerLoadFailureSummary, description,
                                              AmbrelDiagnosticIssue::Impact::background);
                });
            });
    }

    // 8. The start-up task runs once construction has returned.
    onMain([this] { runStartUpTask(); });

    // The self-updater, built and started once with the model.
    startUpdater();

    // 9. Panel preferences (true when never saved).
    isAmbrelVisible_ = AmbrelPreferences::shouldShowAmbrel(deps_.defaults);
    isRecommendationsEnabled_ = AmbrelPreferences::shouldEnableRecommendations(deps_.defaults);

    // The system's name for the version text, read once off the main thread
    // (a file read) so the general page's copy button never waits for it.
    runJob<bool>(
        "diagnostics", "read the system's version",
        [](std::stop_token) {
            operatingSystemVersionText();
            return true;
        },
        [](JobOutcome<bool>) {});

    // 11. The availability observer; availability changes arrive on the main thread.
    automaticAvailabilityObserver_ = deps_.center.addObserver(
        AutomaticWorkAvailability::didChange, [this](const Notification&) { onAvailabilityChanged(); });
}

AppModel::~AppModel() {
    alive_.retire();
    updater_.reset();
    if (ambrelSurfaceStartTask_) deps_.main.cancel(*ambrelSurfaceStartTask_);
    // No job may outlive the controllers, the stores or the engine it uses.
    jobs_.close();
    jobs_.stopAll();
    jobs_.waitAll();
    // Cancels the memory timer and the retry, and the sign-in and installation watches.
    memory_.reset();
    loginFlows_.reset();
    markers_.reset();
    connectors_.reset();
    productRuntimeObserver_.reset();
    automaticAvailabilityObserver_.reset();
    deps_.capture.setOnStateChange({});
    deps_.capture.setOnError({});
    deps_.capture.setOnWriteFailureChange({});
    deps_.capture.setOnUsageStoreFailure({});
    if (deps_.memory) deps_.memory->setOnMarkerLoadFailure({});
    if (deps_.cloud) deps_.cloud->setOnChange({});
}

uint64_t AppModel::addChangeObserver(std::function<void()> observer) {
    observers_.emplace_back(nextObserverToken_, std::move(observer));
    return nextObserverToken_++;
}

void AppModel::removeChangeObserver(uint64_t token) {
    std::erase_if(observers_, [token](const auto& entry) { return entry.first == token; });
}

void AppModel::notifyChanged() {
    toldRestartRecommended_ = permissionRestartRecommended();
    const auto observers = observers_;
    for (const auto& [token, observer] : observers) observer();
}

void AppModel::setErrorMessage(std::optional<std::string> message) {
    errorMessage_ = std::move(message);
    errorAction_.reset();
    notifyChanged();
}

void AppModel::reportActionFailure(const std::string& action, std::string message) {
    setErrorMessage(std::move(message));
    errorAction_ = action;
}

void AppModel::reportActionSuccess(const std::string& action) {
    if (errorMessage_ && errorAction_ == action) setErrorMessage(std::nullopt);
}

RuntimeStatusText AppModel::statusText() const {
    RuntimeStatusInputs in;
    in.runtimeHasExplicitChoice = runtimeHasExplicitChoice_;
    in.runtimeEnabled = runtimeEnabled_;
    in.runtimeIsFinishing = runtimeIsFinishing_;
    in.installationIssue = installationIssue_;
    in.accessibilityPermissionGranted = accessibilityPermissionGranted_;
    in.desktopAvailable = desktopAvailable_;
    in.privacyRulesUnreadable = privacyRulesUnreadable_;
    in.captureRunning = state_ == CaptureState::running;
    in.modelContentAuthorized = agents_->modelContentAuthorized();
    in.selectedModelConnectionIsReady = agents_->selectedModelConnectionIsReady();
    const CloudGateState cloud = agents_->cloudState();
    in.cloudMode = cloud.isCloudMode();
    in.cloudServiceMissing = !cloud.snapshot.endpoint;
    return RuntimeStatusText::make(in);
}

// ---- Start-up ----

void AppModel::runStartUpTask() {
    auto steps = std::make_shared<std::vector<Step>>();
    // 1-3. Observation settings, then capture when permitted.
    steps->push_back([this](std::function<void()> next) {
        CaptureControl* capture = &deps_.capture;
        runJob<bool>(
            "capture", "load capture settings",
            [capture](std::stop_token) { return capture->loadSettings(); },
            [this, next](JobOutcome<bool> loaded) {
                // Promised never to throw; start-up goes on with the defaults if it does.
                if (!loaded.value)
                    recordDiagnosticIssue("capture", kJobFailedSummary, loaded.errorDescription,
                                          AmbrelDiagnosticIssue::Impact::background);
                if (loaded.value && !*loaded.value) {
                    AmbrelLog::capture().error("The privacy rules could not be read: nothing is recorded until "
                                               "rules are saved again");
                    privacyRulesUnreadable_ = true;
                    // In place of the store's own text, which the error callback showed.
                    reportActionFailure(kPrivacyRulesAction, RuntimeStatusText::kPrivacyRulesUnreadableDetail);
                }
                next();
            });
    });
    steps->push_back([this](std::function<void()> next) {
        observationSettings_ = deps_.capture.settings();
        captureTypedText_ = observationSettings_.captureTypedText;
        captureSettingsLoaded_ = true;
        notifyChanged();
        startCaptureIfPermitted();
        next();
    });
    // 4. Memory previews.
    steps->push_back([this](std::function<void()> next) {
        refreshMemories(next);
    });
    // 5. Recommendation history.
    steps->push_back([this](std::function<void()> next) { refreshRecommendations(next); });
    // 6. Cloud account.
    steps->push_back([this](std::function<void()> next) {
        if (deps_.cloud)
            deps_.cloud->refresh(next);
        else
            next();
    });
    // 7-10. Agents, readiness (forced) and one memory pass.
    steps->push_back([this](std::function<void()> next) { agents_->loadAgentBindings(next); });
    steps->push_back([this](std::function<void()> next) {
        agents_->refreshAgentConnections([this, next] {
            startUpAgentsChecked_ = true;
            // A waiter may wait again: it runs at once then.
            for (auto& waiter : std::exchange(startUpAgentsWaiters_, {})) waiter();
            next();
        });
    });
    steps->push_back(
        [this](std::function<void()> next) { agents_->recoverSelectedAgentReadinessIfNeeded(true, next); });
    steps->push_back([this](std::function<void()> next) { runAutomaticSummaryIfDue(next); });
    OwnerGuard::Token alive = alive_;
    runSteps(steps, 0, [this, alive] {
        if (OwnerGuard::alive(alive)) {
            hasFinishedStartUp_ = true;
            notifyChanged();
        }
    });
}

void AppModel::whenStartUpAgentsChecked(std::function<void()> done) {
    if (startUpAgentsChecked_) {
        done();
        return;
    }
    startUpAgentsWaiters_.push_back(std::move(done));
}

void AppModel::refreshSystemPermissions() {
    const bool wasGranted = accessibilityPermissionGranted_;
    const std::optional<std::string> previousIssue = installationIssue_;
    accessibilityPermissionGranted_ = deps_.accessibilityTrusted ? deps_.accessibilityTrusted() : false;
    // Fixed when the environment was read at launch: no file system access here.
    installationIssue_ = deps_.runtimeEnvironment ? deps_.runtimeEnvironment->installationMessage() : std::nullopt;
    bool changed = accessibilityPermissionGranted_ != wasGranted || installationIssue_ != previousIssue;
    if (accessibilityPermissionGranted_ && !wasGranted && isShowingCapturePermissionError_) {
        isShowingCapturePermissionError_ = false;
        errorMessage_.reset();
    }
    // Pages poll this every second; a read that changes nothing they show tells
    // no one. The relaunch offer comes with time alone, so it counts as a change
    // once it differs from what observers were last told.
    if (changed || permissionRestartRecommended() != toldRestartRecommended_) notifyChanged();
}

void AppModel::startCaptureIfPermitted() {
    if (!runtimeEnabled_ || !captureSettingsLoaded_ || !deps_.availability.isAvailable() ||
        isPreparingForTermination_)
        return;
    refreshSystemPermissions();
    if (installationIssue_) {
        isShowingCapturePermissionError_ = true;
        setErrorMessage(installationIssue_);
        return;
    }
    if (!accessibilityPermissionGranted_) {
        isShowingCapturePermissionError_ = true;
        setErrorMessage(std::string(kAccessibilityRequired));
        return;
    }
    // Rules not read are not applied: capture waits until rules are saved.
    if (privacyRulesUnreadable_) return;
    try {
        deps_.capture.start(false);
    } catch (const std::exception& e) {
        isShowingCapturePermissionError_ = true;
        setErrorMessage(std::string(e.what()));
        AmbrelLog::capture().error("Capture start failed: " + privateValue(e.what()));
        return;
    }
    state_ = deps_.capture.state();
    AmbrelLog::capture().notice("Capture started");
    isShowingCapturePermissionError_ = false;
    // Writes that still fail, and rules not read, keep their banner until mended.
    if (errorAction_ == kCaptureWriteAction || errorAction_ == kPrivacyRulesAction)
        notifyChanged();
    else
        setErrorMessage(std::nullopt);
}

// ---- Runtime switch ----

void AppModel::mirrorRuntime() {
    runtimeEnabled_ = deps_.runtime.isEnabled();
    runtimeIsFinishing_ = deps_.runtime.isFinishing();
    runtimeHasExplicitChoice_ = deps_.runtime.hasExplicitChoice();
    notifyChanged();
}

void AppModel::setRuntimeEnabled(bool enabled) {
    if (isPreparingForTermination_) return;
    const bool wasEnabled = deps_.runtime.isEnabled();
    deps_.runtime.setEnabled(enabled);
    mirrorRuntime();
    if (enabled) {
        startCaptureIfPermitted();
        configureAutomaticSummaryTimer();
        armAutomaticSummaryRetry();
        startAutomaticFollowUp();
        return;
    }
    if (!wasEnabled) return;
    const Uuid operation = deps_.runtime.beginOperation(true);
    deps_.capture.stop();
    state_ = deps_.capture.state();
    notifyChanged();
    configureAutomaticSummaryTimer();
    armAutomaticSummaryRetry();
    CaptureControl* capture = &deps_.capture;
    runJob<bool>(
        "capture", "wait for pending capture writes",
        [capture](std::stop_token) {
            capture->waitForPendingPersistence();
            return true;
        },
        [this, operation](JobOutcome<bool> waited) {
            if (!waited.value) setErrorMessage("记录已停止，但已有记录保存失败：" + waited.errorDescription);
            deps_.runtime.finishOperation(operation);
        });
}

void AppModel::startAutomaticFollowUp() {
    onMain([this] {
        if (!deps_.runtime.allowsAutomaticWork()) return;
        agents_->recoverSelectedAgentReadinessIfNeeded(false, [this, alive = alive_.token()] {
            if (OwnerGuard::alive(alive) && deps_.runtime.allowsAutomaticWork()) runAutomaticSummaryIfDue([] {});
        });
    });
}

void AppModel::refreshModelAuthorization() {
    notifyChanged();
    const bool authorized = agents_->modelContentAuthorized();
    const std::optional<std::string> destination =
        authorized ? agents_->selectedModelDestinationID() : std::optional<std::string>();
    // A history answer belongs to the destination that produced it.
    if (destination != observedModelDestinationID_ && memory_) memory_->clearHistoryAnswer();
    observedModelDestinationID_ = destination;
    deps_.runtime.setObservedContentAuthorized(authorized, destination);
    configureAutomaticSummaryTimer();
}

void AppModel::recoverRuntimeAfterInterruption(std::function<void()> done) {
    refreshSystemPermissions();
    if (runtimeEnabled_ && deps_.capture.state() == CaptureState::stopped) startCaptureIfPermitted();
    if (deps_.surface && hasStartedAmbrelSurface_ && AmbrelPreferences::shouldShowAmbrel(deps_.defaults) &&
        !isAmbrelVisible_) {
        deps_.surface->show();
        isAmbrelVisible_ = true;
        notifyChanged();
    }
    agents_->recoverSelectedAgentReadinessIfNeeded(false, [this, done, alive = alive_.token()] {
        if (!OwnerGuard::alive(alive)) return;
        runAutomaticSummaryIfDue(done);
    });
}

void AppModel::onAvailabilityChanged() {
    desktopAvailable_ = deps_.availability.isAvailable();
    notifyChanged();
    configureAutomaticSummaryTimer();
    armAutomaticSummaryRetry();
    // Capture checks availability itself: the runtime may hear of this change
    // after the model does.
    if (runtimeEnabled_ && deps_.capture.state() == CaptureState::stopped) startCaptureIfPermitted();
    if (deps_.runtime.allowsAutomaticWork()) startAutomaticFollowUp();
}

void AppModel::setAmbrelVisible(bool visible) {
    deps_.defaults.set(kShowAmbrelKey, visible);
    isAmbrelVisible_ = visible;
    if (deps_.surface) {
        if (!visible) {
            // Before the first start a pending delayed start later starts the
            // panel without its capsule.
            if (hasStartedAmbrelSurface_) deps_.surface->hide();
        } else {
            if (ambrelSurfaceStartTask_) deps_.main.cancel(*std::exchange(ambrelSurfaceStartTask_, std::nullopt));
            if (!hasStartedAmbrelSurface_) startAmbrelSurface(true);
            deps_.surface->show();
        }
    }
    notifyChanged();
}

void AppModel::setRecommendationsEnabled(bool enabled) {
    deps_.defaults.set(kRecommendationsKey, enabled);
    isRecommendationsEnabled_ = enabled;
    if (deps_.surface) deps_.surface->setRecommendationsEnabled(enabled);
    notifyChanged();
}

void AppModel::scheduleAmbrelSurfaceStart() {
    if (!deps_.surface || hasStartedAmbrelSurface_ || ambrelSurfaceStartTask_) return;
    ambrelSurfaceStartTask_ = deps_.main.postAfter(0.5, [this, alive = alive_.token()] {
        if (!OwnerGuard::alive(alive)) return;
        ambrelSurfaceStartTask_.reset();
        if (!hasStartedAmbrelSurface_) startAmbrelSurface(isAmbrelVisible_);
    });
}

void AppModel::startAmbrelSurface(bool showCapsule) {
    hasStartedAmbrelSurface_ = true;
    deps_.surface->start(showCapsule, isRecommendationsEnabled_);
}

// ---- Memory work ----

const std::vector<MemoryPreview>& AppModel::memories() const {
    static const std::vector<MemoryPreview> none;
    return memory_ ? memory_->memories() : none;
}

void AppModel::refreshRecommendations(std::function<void()> done) {
    ActiveWorkStore* store = deps_.activeWorkStore;
    if (!store) {
        done();
        return;
    }
    // Loads run side by side and may finish in any order: an answer older than
    // the one shown is dropped.
    const uint64_t revision = ++recommendationsRequested_;
    runJob<std::vector<AmbrelRecommendationRecord>>(
        "recommendations", "load recommendation history",
        [store](std::stop_token) {
            std::vector<AmbrelRecommendationRecord> records = store->loadPresentationState().recommendationRecords;
            std::ranges::stable_sort(records, [](const AmbrelRecommendationRecord& a, const AmbrelRecommendationRecord& b) {
                return a.createdAt > b.createdAt;
            });
            return records;
        },
        [this, done, revision](JobOutcome<std::vector<AmbrelRecommendationRecord>> loaded) {
            if (revision > recommendationsShown_) {
                recommendationsShown_ = revision;
                if (loaded.value)
                    recommendations_ = std::move(*loaded.value);
                else
                    setErrorMessage(loaded.errorDescription);
                notifyChanged();
            }
            done();
        });
}

void AppModel::refreshMemories(std::function<void()> done) {
    if (memory_)
        memory_->refreshMemories(std::move(done));
    else
        done();
}

void AppModel::configureAutomaticSummaryTimer() {
    if (memory_) memory_->configureAutomaticSummaryTimer();
}

void AppModel::armAutomaticSummaryRetry() {
    if (memory_) memory_->armAutomaticSummaryRetry();
}

void AppModel::runAutomaticSummaryIfDue(std::function<void()> done) {
    if (memory_)
        memory_->runAutomaticSummaryIfDue(std::move(done));
    else
        done();
}

void AppModel::startAutomaticSummaryPass() { runAutomaticSummaryIfDue([] {}); }

// ---- Diagnostics ----

void AppModel::recordDiagnosticIssue(const std::string& category, const std::string& summary,
                                     const std::string& detail, AmbrelDiagnosticIssue::Impact impact) {
    const auto issue = AmbrelDiagnosticIssue::make(category, summary, detail, impact, deps_.main.clock().now());
    AmbrelDiagnosticIssueStore* store = &diagnosticIssueStore_;
    jobs_.start("diagnostics", "record issue", [store, issue](std::stop_token) { store->append(issue); });
}

// ---- Quit ----

void AppModel::prepareForTermination(std::function<void(bool)> done) {
    if (isPreparingForTermination_) {
        done(false);
        return;
    }
    if (agents_->isAgentWorking() || isExportingDiagnostics_ || !deps_.runtime.beginTermination()) {
        updateMessage_ = kQuitRefusal;
        notifyChanged();
        done(false);
        return;
    }
    isPreparingForTermination_ = true;
    OwnerGuard::Token alive = alive_;
    saves_.whenIdle([this, alive, done] {
        if (!OwnerGuard::alive(alive)) return;
        AgentBindingSettingsStore* store = &deps_.agentSettingsStore;
        CaptureControl* capture = &deps_.capture;
        const CaptureState captureBefore = capture->state();
        runJob<bool>(
            "capture", "save and flush before quitting",
            [store, settings = agents_->agentSettings(), capture](std::stop_token) {
                store->save(settings);
                capture->stopAndFlush();
                return true;
            },
            [this, done, captureBefore](JobOutcome<bool> prepared) {
                std::optional<std::string> failure;
                if (!prepared.value) {
                    failure = prepared.errorDescription;
                    AmbrelLog::lifecycle().error("Preparing to quit failed: " + privateValue(*failure));
                }
                state_ = deps_.capture.state();
                if (failure) {
                    // Nothing may be lost: the quit is refused and the runtime resumes.
                    updateMessage_ = "本地记录尚未完成保存：" + *failure;
                    isPreparingForTermination_ = false;
                    deps_.runtime.cancelTermination();
                    configureAutomaticSummaryTimer();
                    armAutomaticSummaryRetry();
                    // Only a capture this preparation stopped is started again: a
                    // failed save leaves it running (or paused) as it was.
                    if (runtimeEnabled_ && captureBefore != CaptureState::stopped && state_ == CaptureState::stopped)
                        startCaptureIfPermitted();
                }
                notifyChanged();
                done(!failure);
            });
    });
}

void AppModel::stopAgentJobs() {
    if (memory_) memory_->stopAgentJob();
    agents_->stopAgentJob();
    diagnosticExportStop_.request_stop();
}

}  // namespace quenby::app

namespace quenby::app {

// ---- Permission and relaunch ----

void AppModel::requestAccessibilityPermission() {
    refreshSystemPermissions();
    if (installationIssue_) {
        setErrorMessage(installationIssue_);
        return;
    }
    hasRequestedAccessibilityPermission_ = true;
    lastPermissionRequestAt_ = deps_.main.clock().now();
    notifyChanged();
    if (!deps_.requestAccessibility) return;
    // The switch is a bus call: never on the main thread. Its answer is not
    // used: the next refresh (the setup's and the capture page's polls, the
    // recovery after activation) reads the grant.
    jobs_.start("capture", "turn the accessibility switch on",
                [request = deps_.requestAccessibility](std::stop_token) { request(); });
}

bool AppModel::permissionRestartRecommended() const {
    if (installationIssue_) return false;
    if (isShowingCapturePermissionError_ && accessibilityPermissionGranted_) return true;
    if (!lastPermissionRequestAt_) return false;
    if (deps_.main.clock().now().secondsSince(*lastPermissionRequestAt_) < 5) return false;
    return hasRequestedAccessibilityPermission_ && !accessibilityPermissionGranted_;
}

void AppModel::relaunchApplication() {
    if (isRelaunching_) return;
    isRelaunching_ = true;
    errorMessage_.reset();
    notifyChanged();
    try {
        const auto program = ApplicationRelauncher::currentProgram();
        if (deps_.scheduleRelaunch)
            deps_.scheduleRelaunch(program);
        else
            ApplicationRelauncher::start(program);
    } catch (const std::exception& e) {
        AmbrelLog::lifecycle().error("Relauncher could not start: " + privateValue(e.what()));
        isRelaunching_ = false;
        setErrorMessage(std::string("无法自动重新打开Ambrel，请手动退出后再从“~/.local/opt”中打开。"));
        return;
    }
    AmbrelLog::lifecycle().notice("Ambrel relaunch scheduled");
    if (terminationRequester_) terminationRequester_(30);
}

void AppModel::installAndRelaunch() {
    if (!installationIssue_ || isRelaunching_ || !deps_.runtimeEnvironment) return;
    isRelaunching_ = true;
    errorMessage_.reset();
    notifyChanged();
    // The copy reads and writes whole folders: never on the main thread. The
    // relauncher starts from the job too, so the outcome covers both steps.
    runJob<std::filesystem::path>(
        "installation", "install the application",
        [environment = deps_.runtimeEnvironment, schedule = deps_.scheduleRelaunch](std::stop_token stop) {
            auto program = environment->installCurrentApplication(stop);
            if (schedule)
                schedule(program);
            else
                ApplicationRelauncher::start(program);
            return program;
        },
        [this](JobOutcome<std::filesystem::path> installed) {
            if (installed.value) {
                AmbrelLog::lifecycle().notice("Ambrel installed for relaunch at " +
                                              privateValue(installed.value->string()));
                if (terminationRequester_) terminationRequester_(30);
                return;
            }
            isRelaunching_ = false;
            recordDiagnosticIssue("installation", "自动安装Ambrel失败", installed.errorDescription,
                                  AmbrelDiagnosticIssue::Impact::needsAttention);
            AmbrelLog::lifecycle().error("Automatic installation failed: " + privateValue(installed.errorDescription));
            notifyChanged();
            // The copy runs on where it is.
            startUpdaterUnlessHeld();
            if (installationFailurePresenter_) installationFailurePresenter_();
        });
}

}  // namespace quenby::app

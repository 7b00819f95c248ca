#include "QuenbyCore/capture/CaptureCoordinator.h"

#include <algorithm>

#include "QuenbyCore/capture/AdaptiveAccessibilityCapturePolicy.h"
#include "QuenbyCore/capture/InputPipeline.h"

namespace quenby {

namespace {

constexpr uint64_t kGoneGeneration = UINT64_MAX;  // never a live generation
// A timer that fires this close before its moved due time runs as due.
constexpr double kEarlyTimerTolerance = 0.02;

bool isSystemSession(const std::optional<std::string>& bundleIdentifier) {
    return SystemSessionObservationPolicy::shouldSuppress(bundleIdentifier);
}

std::optional<std::string> bundleOf(const std::optional<ApplicationContext>& application) {
    return application ? application->bundleIdentifier : std::nullopt;
}

}  // namespace

CaptureCoordinator::CaptureCoordinator(SegmentStore& segmentStore, ObservationSettingsStore& settingsStore,
                                       ObservationSettings initialSettings, Environment environment)
    : segmentStore_(segmentStore),
      settingsStore_(settingsStore),
      mainThread_(environment.mainThread),
      workspace_(environment.workspace),
      desktopSession_(environment.desktopSession),
      accessibility_(environment.accessibility),
      desktopAvailable_(std::move(environment.desktopAvailable)),
      startInputMonitor_(std::move(environment.startInputMonitor)),
      center_(environment.center ? *environment.center : NotificationCenter::shared()),
      usage_(segmentStore.rootURL() / "activity-usage", environment.mainThread.clock(), center_,
             std::move(environment.secondsSinceInput)),
      policy_(std::move(initialSettings)),
      heartbeat_(mainThread_, [this] { return heartbeatOutlook(); }, [this] { heartbeatTick(); }) {
    CaptureCoordinatorServices& services = *this;
    if (environment.makeInputHandling)
        input_ = environment.makeInputHandling(services);
    else
        input_ = std::make_unique<InputPipeline>(services);
    accessibilityCaptureWorker_ = std::make_unique<AccessibilityCaptureWorker>(
        std::make_unique<AccessibilitySnapshotter>(
            accessibility_, mainThread_.clock(), AccessibilitySnapshotter::kDefaultNodesPerChunk,
            AccessibilitySnapshotter::kDefaultCharactersPerChunk, AccessibilitySnapshotter::kDefaultSecondsPerChunk,
            AccessibilitySnapshotter::kDefaultHardMaxTreeDepth, AccessibilitySnapshotter::kDefaultHardMaxTreeNodes,
            AccessibilitySnapshotter::kDefaultHardMaxTreeCharacters),
        mainThread_, AccessibilityCaptureWorker::kQueueLabel);
}

CaptureCoordinator::~CaptureCoordinator() {
    stop();
    shared_->alive = false;
    life_.retire();
}

// ---------------------------------------------------------------- state

bool CaptureCoordinator::captureIsEnabled() const {
    return state_ == CaptureState::running && systemPanelSuspensionCount_ == 0 && systemSuspensionReasons_.empty() &&
           !privacyRulesUnknown_;
}

void CaptureCoordinator::setState(CaptureState state) {
    state_ = state;
    publishSharedState();
    rescheduleHeartbeat();
    if (onStateChange) onStateChange(state);
}

void CaptureCoordinator::raiseGeneration() {
    ++captureGeneration_;
    publishSharedState();
}

void CaptureCoordinator::raiseUsageRevision() { usage_.invalidate(); }

void CaptureCoordinator::publishSharedState() {
    shared_->generation = captureGeneration_;
    shared_->captureEnabled = captureIsEnabled();
}

void CaptureCoordinator::flushInputWithoutSnapshot() {
    if (input_) input_->flushPendingInteractionWithoutSnapshot();
}

void CaptureCoordinator::start(bool promptForAccessibility) {
    if (state_ == CaptureState::paused) {
        resume();
        return;
    }
    if (state_ == CaptureState::running) return;
    if (!accessibility_.isProcessTrusted(promptForAccessibility))
        throw CaptureCoordinatorError(CaptureCoordinatorError::Code::accessibilityPermissionRequired);
    raiseGeneration();

    if (startInputMonitor_) {
        OwnerGuard::Token weak = life_;
        // Throws through: the monitor is not kept and the state stays stopped.
        stopInputMonitor_ = startInputMonitor_([weak, this](const RawInputEvent& event) {
            if (!OwnerGuard::alive(weak) || !input_) return;
            input_->handleInput(event);
        });
    }
    OwnerGuard::Token weak = life_;
    accessibilityWatcher_ = std::make_unique<AccessibilityWatcher>(
        accessibility_, [weak, this](const std::string& notification) {
            if (OwnerGuard::alive(weak)) handleAccessibilityNotification(notification);
        });

    systemSuspensionReasons_.clear();
    auto frontmost = workspace_.frontmostApplication();
    if (frontmost && isSystemSession(frontmost->bundleIdentifier))
        systemSuspensionReasons_.insert(SystemSuspensionReason::lockedScreen);

    installObservers();
    heartbeat_.restart();
    setState(CaptureState::running);
    recordApplicationActivation();
}

void CaptureCoordinator::installObservers() {
    OwnerGuard::Token weak = life_;
    // Platform observers may call on any thread; the coordinator lives on the main thread.
    workspaceObserverTokens_.push_back(workspace_.addActivationObserver([weak, this](const RunningApplication&) {
        mainThread_.post([weak, this] {
            if (OwnerGuard::alive(weak) && !workspaceObserverTokens_.empty()) recordApplicationActivation();
        });
    }));
    sessionObserverTokens_.push_back(desktopSession_.addObserver([weak, this](DesktopSessionChange change) {
        mainThread_.post([weak, this, change] {
            if (OwnerGuard::alive(weak) && !sessionObserverTokens_.empty()) handleSessionChange(change);
        });
    }));
}

void CaptureCoordinator::removeObservers() {
    for (auto token : workspaceObserverTokens_) workspace_.removeActivationObserver(token);
    workspaceObserverTokens_.clear();
    for (auto token : sessionObserverTokens_) desktopSession_.removeObserver(token);
    sessionObserverTokens_.clear();
}

void CaptureCoordinator::handleSessionChange(DesktopSessionChange change) {
    switch (change) {
        case DesktopSessionChange::willSleep:
        case DesktopSessionChange::displaysDidSleep:
            setSystemSuspension(SystemSuspensionReason::sleep, true);
            break;
        case DesktopSessionChange::sessionDidResignActive:
            setSystemSuspension(SystemSuspensionReason::inactiveSession, true);
            break;
        case DesktopSessionChange::didWake:
        case DesktopSessionChange::displaysDidWake:
            setSystemSuspension(SystemSuspensionReason::sleep, false);
            break;
        case DesktopSessionChange::sessionDidBecomeActive:
            setSystemSuspension(SystemSuspensionReason::inactiveSession, false);
            break;
        case DesktopSessionChange::screenLocked:
            setSystemSuspension(SystemSuspensionReason::lockedScreen, true);
            break;
        case DesktopSessionChange::screenUnlocked:
            setSystemSuspension(SystemSuspensionReason::lockedScreen, false);
            break;
        case DesktopSessionChange::displayConfigurationChanged:
            break;
    }
}

void CaptureCoordinator::setSystemSuspension(SystemSuspensionReason reason, bool isSuspended) {
    bool wasEmpty = systemSuspensionReasons_.empty();
    if (isSuspended)
        systemSuspensionReasons_.insert(reason);
    else
        systemSuspensionReasons_.erase(reason);
    if (wasEmpty == systemSuspensionReasons_.empty()) return;
    raiseGeneration();
    raiseUsageRevision();
    if (!systemSuspensionReasons_.empty()) {
        flushInputWithoutSnapshot();
        cancelPendingCaptures();
        if (accessibilityWatcher_) accessibilityWatcher_->stop();
        activeApplicationContext_.reset();
        activeBundleIdentifier_.reset();
    } else if (state_ == CaptureState::running && systemPanelSuspensionCount_ == 0) {
        recordApplicationActivation();
    }
    rescheduleHeartbeat();
}

void CaptureCoordinator::setPrivacyRulesUnknown(bool unknown) {
    if (unknown == privacyRulesUnknown_) return;
    // Input still pending was taken under the rules known until now.
    if (unknown) flushInputWithoutSnapshot();
    privacyRulesUnknown_ = unknown;
    raiseGeneration();
    raiseUsageRevision();
    if (unknown) {
        cancelPendingCaptures();
        if (accessibilityWatcher_) accessibilityWatcher_->stop();
        activeApplicationContext_.reset();
        activeBundleIdentifier_.reset();
    } else {
        recordApplicationActivation();
    }
    rescheduleHeartbeat();
}

void CaptureCoordinator::beginSystemPanelInteraction() {
    if (systemPanelSuspensionCount_++ != 0) return;
    flushInputWithoutSnapshot();
    raiseGeneration();
    raiseUsageRevision();
    cancelPendingCaptures();
    if (accessibilityWatcher_) accessibilityWatcher_->stop();
    rescheduleHeartbeat();  // the next tick forgets the usage samples
}

void CaptureCoordinator::endSystemPanelInteraction() {
    if (systemPanelSuspensionCount_ <= 0) return;
    --systemPanelSuspensionCount_;
    publishSharedState();
    if (systemPanelSuspensionCount_ == 0 && state_ == CaptureState::running) recordApplicationActivation();
    rescheduleHeartbeat();
}

void CaptureCoordinator::pause() {
    if (state_ != CaptureState::running) return;
    flushInputWithoutSnapshot();
    raiseGeneration();
    raiseUsageRevision();
    usage_.queueFlush(persistence_);
    setState(CaptureState::paused);
}

void CaptureCoordinator::resume() {
    if (state_ != CaptureState::paused) return;
    raiseGeneration();
    setState(CaptureState::running);
    recordApplicationActivation();
}

void CaptureCoordinator::stop() {
    if (state_ == CaptureState::stopped && !stopInputMonitor_) return;
    flushInputWithoutSnapshot();
    raiseGeneration();
    raiseUsageRevision();
    systemPanelSuspensionCount_ = 0;
    cancelPendingCaptures();
    if (input_) input_->cancelPendingTimers();
    heartbeat_.cancel();
    if (auto stopMonitor = std::move(stopInputMonitor_)) {
        stopInputMonitor_ = nullptr;
        stopMonitor();
    }
    if (accessibilityWatcher_) accessibilityWatcher_->stop();
    accessibilityWatcher_.reset();
    removeObservers();
    systemSuspensionReasons_.clear();
    setState(CaptureState::stopped);

    // The close runs after every write queued so far; later writes wait for it.
    ActivityUsageStore* usage = &usage_.store();
    SegmentStore* segments = &segmentStore_;
    persistence_.appendClose([usage, segments] {
        try {
            usage->flush();
        } catch (...) {
        }
        segments->close();
    });
}

void CaptureCoordinator::stopAndFlush() {
    stop();
    persistence_.waitForPending();
    segmentStore_.close();
}

void CaptureCoordinator::waitForPendingPersistence() { persistence_.waitForPending(); }

void CaptureCoordinator::clearAllHistory() {
    raiseUsageRevision();
    waitForPendingPersistence();
    usage_.store().clearAllHistory();
    segmentStore_.clearAllHistory();
}

void CaptureCoordinator::loadSettings() {
    try {
        policy_.update(settingsStore_.load());
        raiseUsageRevision();
        rescheduleHeartbeat();
        setPrivacyRulesUnknown(false);
    } catch (...) {
        setPrivacyRulesUnknown(true);
        notifyError(std::current_exception());
    }
}

void CaptureCoordinator::updateSettings(const ObservationSettings& settings) {
    settingsStore_.save(settings);
    policy_.update(settings);
    raiseUsageRevision();
    rescheduleHeartbeat();
    setPrivacyRulesUnknown(false);
}

std::vector<HistoryEvent> CaptureCoordinator::loadRecentEvents(size_t limit) {
    return segmentStore_.loadRecentEvents(limit);
}

void CaptureCoordinator::notifyError(std::exception_ptr error) {
    OwnerGuard::Token weak = life_;
    mainThread_.post([weak, this, error] {
        if (OwnerGuard::alive(weak) && onError) onError(error);
    });
}

// ---------------------------------------------------------------- persistence

void CaptureCoordinator::persist(HistoryEvent event) {
    SegmentStore* segments = &segmentStore_;
    OwnerGuard::Token weak = life_;
    Scheduler* main = &mainThread_;
    persistence_.append([segments, event = std::move(event), weak, main, this] {
        std::exception_ptr error;
        try {
            segments->append(event);
        } catch (...) {
            error = std::current_exception();
        }
        // A full disk fails every event alike: only the change is told.
        if (auto change = writeHealth_.note(error)) {
            main->post([weak, this, change = std::move(*change)] {
                if (OwnerGuard::alive(weak) && onWriteFailureChange) onWriteFailureChange(change.failure, change.error);
            });
        }
    });
}

// ---------------------------------------------------------------- capture

std::optional<ApplicationContext> CaptureCoordinator::frontmostApplicationContext() const {
    auto app = workspace_.frontmostApplication();
    if (!app) return std::nullopt;
    return ApplicationContext{app->localizedName, app->processIdentifier, app->bundleIdentifier, false};
}

bool CaptureCoordinator::isApplicationRejected(const std::optional<ApplicationContext>& application) const {
    if (!application) return true;
    if (isSystemSession(application->bundleIdentifier)) return true;
    return !policy_.applicationDecision(application->bundleIdentifier).isObserve();
}

bool CaptureCoordinator::frontmostApplicationIsAllowed() const {
    return !isApplicationRejected(frontmostApplicationContext());
}

bool CaptureCoordinator::shouldObserve(const CapturedDesktopContext& context) const {
    auto window = context.window;
    return policy_
        .decision(bundleOf(context.application), window ? window->url : std::nullopt,
                  window ? window->title : std::nullopt, context.application && context.application->secureInput)
        .isObserve();
}

void CaptureCoordinator::suppressFrontmostApplicationCapture() {
    raiseUsageRevision();
    activeApplicationContext_ = frontmostApplicationContext();
    activeBundleIdentifier_ = bundleOf(activeApplicationContext_);
    if (accessibilityWatcher_) accessibilityWatcher_->stop();
    flushInputWithoutSnapshot();
}

void CaptureCoordinator::cancelPendingCaptures() {
    for (auto& [_, pending] : pendingAccessibilityCaptures_) mainThread_.cancel(pending.workItem);
    pendingAccessibilityCaptures_.clear();
    rescheduleHeartbeat();
}

void CaptureCoordinator::enqueueAccessibilityCapture(std::optional<ApplicationContext> application,
                                                     std::optional<ScreenPoint> mouseLocation, bool includeTree,
                                                     bool includeEditableValues, uint64_t generation,
                                                     CaptureCompletion completion) {
    enqueueAccessibilityCapture(std::move(application), mouseLocation, includeTree, includeEditableValues, generation,
                                std::move(completion), AccessibilitySnapshotter::TreeRead::whole);
}

void CaptureCoordinator::enqueueAccessibilityCapture(std::optional<ApplicationContext> application,
                                                     std::optional<ScreenPoint> mouseLocation, bool includeTree,
                                                     bool includeEditableValues, uint64_t generation,
                                                     CaptureCompletion completion,
                                                     AccessibilitySnapshotter::TreeRead treeRead) {
    accessibilityCaptureWorker_->captureForMainThread(std::move(application), mouseLocation, includeTree,
                                                      includeEditableValues, generation, currentGenerationReader(),
                                                      observedCapture(std::move(completion)), treeRead);
}

void CaptureCoordinator::enqueueKeyCapture(ApplicationContext application, bool includeEditableValues,
                                           uint64_t generation, CaptureCompletion completion) {
    accessibilityCaptureWorker_->captureKeyForMainThread(std::move(application), includeEditableValues, generation,
                                                         currentGenerationReader(),
                                                         observedCapture(std::move(completion)));
}

std::function<uint64_t()> CaptureCoordinator::currentGenerationReader() {
    OwnerGuard::Token weak = life_;
    return [weak, this] { return OwnerGuard::alive(weak) ? captureGeneration_ : kGoneGeneration; };
}

CaptureCoordinator::CaptureCompletion CaptureCoordinator::observedCapture(CaptureCompletion completion) {
    uint64_t revision = usage_.revision();
    Timestamp requestedAt = now();
    OwnerGuard::Token weak = life_;
    return [weak, this, revision, requestedAt, completion = std::move(completion)](CapturedDesktopContext context) {
        if (!OwnerGuard::alive(weak) || !captureIsEnabled()) return;
        bool observed = shouldObserve(context);
        if (observed) markers_.remember(context);
        usage_.observe(context, observed, requestedAt, revision,
                       [this] { return bundleOf(frontmostApplicationContext()); });
        if (completion) completion(std::move(context));
    };
}

void CaptureCoordinator::recordApplicationActivation() {
    raiseUsageRevision();
    if (!captureIsEnabled()) return;
    lastInteractionAt_ = now();
    rescheduleHeartbeat();
    auto application = frontmostApplicationContext();
    if (isApplicationRejected(application)) {
        suppressFrontmostApplicationCapture();
        return;
    }
    activeApplicationContext_ = application;
    activeBundleIdentifier_ = application->bundleIdentifier;
    if (application->processIdentifier && accessibilityWatcher_)
        accessibilityWatcher_->watch(*application->processIdentifier);
    // Taken before the read: a change announced while it runs moves it.
    const auto readStart = windowReadStartFor(application);
    OwnerGuard::Token weak = life_;
    enqueueAccessibilityCapture(application, std::nullopt, true, policy_.settings().captureTypedText,
                                captureGeneration_, [weak, this, readStart](CapturedDesktopContext context) {
                                    if (OwnerGuard::alive(weak)) finishApplicationActivation(context, readStart);
                                });
}

void CaptureCoordinator::finishApplicationActivation(const CapturedDesktopContext& context,
                                                     std::optional<WindowRead> readStart) {
    if (input_) input_->flushForApplicationActivation(context);
    heartbeat_.resetBackoff();
    quietWindow_.reset();
    lastWholeRead_.reset();
    // The activation reads the new window whole: the settling that follows
    // the switch reads only its focused element while nothing else changed.
    noteWholeRead(context, readStart);
    activeBundleIdentifier_ = bundleOf(context.application);
    if (!shouldObserve(context)) {
        rescheduleHeartbeat();
        return;
    }
    auto tree = treeDiffer_.context(context.accessibilityTree, treeScope(context), context.accessibilityCoverage);
    persist(HistoryEvent(Uuid::random(), now(), HistoryEventKind::applicationActivated, context.application,
                         context.window, std::nullopt, std::nullopt, std::nullopt, tree, std::nullopt));
    scheduleContinuationIfNeeded(context);
    heartbeat_.noteCapture(now());
    scheduleAccessibilityCapture({AccessibilityCaptureReason::applicationSettled, 0.45}, "application activation",
                                 bundleOf(context.application));
    rescheduleHeartbeat();
}

void CaptureCoordinator::scheduleContinuationIfNeeded(const CapturedDesktopContext& context) {
    if (auto request = AdaptiveAccessibilityCapturePolicy::continuationRequest(context.accessibilityCoverage))
        scheduleAccessibilityCapture(*request, "AX coverage continuation", bundleOf(context.application));
}

void CaptureCoordinator::handleAccessibilityNotification(const std::string& notification) {
    if (!captureIsEnabled()) return;
    auto request = AdaptiveAccessibilityCapturePolicy::request(notification);
    if (request.reason == AccessibilityCaptureReason::windowSettled ||
        request.reason == AccessibilityCaptureReason::focusSettled ||
        request.reason == AccessibilityCaptureReason::navigationSettled)
        raiseUsageRevision();
    scheduleAccessibilityCapture(request, notification, activeBundleIdentifier_);
}

void CaptureCoordinator::scheduleAccessibilityCapture(const AccessibilityCaptureRequest& request,
                                                      const std::string& source,
                                                      std::optional<std::string> expectedBundleIdentifier) {
    if (!captureIsEnabled()) return;
    const double delay = std::max(0.0, request.delay);
    const Timestamp due = now().addingSeconds(delay);
    // A request of a reason already waiting moves it, timer and all (every
    // key moves the typing capture): a timer left at the old time would wake
    // only to wait again.
    const auto it = pendingAccessibilityCaptures_.find(request.reason);
    if (it != pendingAccessibilityCaptures_.end()) mainThread_.cancel(it->second.workItem);
    const Uuid token = it != pendingAccessibilityCaptures_.end() ? it->second.token : Uuid::random();
    pendingAccessibilityCaptures_[request.reason] =
        PendingAccessibilityCapture{token, std::move(expectedBundleIdentifier), 0, due, source};
    armAccessibilityCapture(request.reason, delay, token);
}

void CaptureCoordinator::armAccessibilityCapture(AccessibilityCaptureReason reason, double delay, const Uuid& token) {
    OwnerGuard::Token weak = life_;
    pendingAccessibilityCaptures_[reason].workItem = mainThread_.postAfter(delay, [weak, this, reason, token] {
        if (OwnerGuard::alive(weak)) runScheduledAccessibilityCapture(reason, token);
    });
}

void CaptureCoordinator::runScheduledAccessibilityCapture(AccessibilityCaptureReason reason, const Uuid& token) {
    startScheduledAccessibilityCapture(reason, token);
    // A heartbeat no longer waits, and the last capture times moved.
    rescheduleHeartbeat();
}

void CaptureCoordinator::startScheduledAccessibilityCapture(AccessibilityCaptureReason reason, const Uuid& token) {
    auto it = pendingAccessibilityCaptures_.find(reason);
    if (it == pendingAccessibilityCaptures_.end() || it->second.token != token) return;
    // Moved later meanwhile: wait for the rest (a timer may also fire a little early).
    if (const double rest = it->second.dueAt.secondsSince(now()); rest > kEarlyTimerTolerance) {
        armAccessibilityCapture(reason, rest, token);
        return;
    }
    auto expected = it->second.expectedBundleIdentifier;
    const std::string source = it->second.source;
    pendingAccessibilityCaptures_.erase(it);
    if (reason != AccessibilityCaptureReason::continuation) {
        if (auto c = pendingAccessibilityCaptures_.find(AccessibilityCaptureReason::continuation);
            c != pendingAccessibilityCaptures_.end()) {
            mainThread_.cancel(c->second.workItem);
            pendingAccessibilityCaptures_.erase(c);
        }
    }
    if (!captureIsEnabled()) return;
    auto application = frontmostApplicationContext();
    if (isApplicationRejected(application)) {
        suppressFrontmostApplicationCapture();
        return;
    }
    Timestamp current = now();
    if (auto wait = heartbeat_.waitBeforeCapture(current)) {
        scheduleAccessibilityCapture({reason, *wait}, source, expected);
        return;
    }
    std::optional<QuietWindow> heartbeatStart;
    if (reason == AccessibilityCaptureReason::activeHeartbeat && application && application->processIdentifier) {
        heartbeatStart = heartbeatStartFor(*application->processIdentifier);
        if (heartbeatStart && heartbeatStart == quietWindow_) {
            // Nothing in the application announced a change since the last
            // heartbeat read all of it: reading again would find the same
            // window, so this heartbeat counts as one that found nothing.
            heartbeat_.noteHeartbeat(current);
            heartbeat_.backOff();
            return;
        }
    }
    heartbeat_.noteCapture(current);
    if (reason == AccessibilityCaptureReason::activeHeartbeat) heartbeat_.noteHeartbeat(current);
    // Typing, a text change and a text selection are changes of the focused
    // element: the rest of the window is taken from its last whole read. So
    // is any other capture's when nothing but the focused element announced a
    // change since that read: a user typing on, or the focus, window and
    // application settling one after the other on a switch, which would
    // otherwise each read the same window whole.
    auto readStart = windowReadStartFor(application);
    const bool onlyFocusChanged = readStart && readStart == lastWholeRead_;
    const bool focusedChangeReason = reason == AccessibilityCaptureReason::valueSettled ||
                                     reason == AccessibilityCaptureReason::typingSettled ||
                                     reason == AccessibilityCaptureReason::selectionSettled;
    const bool focusedChange =
        focusedChangeReason || (reason != AccessibilityCaptureReason::continuation && onlyFocusChanged);
    // A focused change read over a window that changed elsewhere leaves the
    // rest as it was: that read does not count as one of the whole window.
    if (focusedChangeReason && !onlyFocusChanged) readStart.reset();
    OwnerGuard::Token weak = life_;
    enqueueAccessibilityCapture(
        application, std::nullopt, true, policy_.settings().captureTypedText, captureGeneration_,
        [weak, this, reason, source, expected, heartbeatStart, readStart](CapturedDesktopContext context) {
            if (OwnerGuard::alive(weak))
                finishScheduledAccessibilityCapture(context, reason, source, expected, heartbeatStart, readStart);
        },
        focusedChange ? AccessibilitySnapshotter::TreeRead::focusedChange : AccessibilitySnapshotter::TreeRead::whole);
}

void CaptureCoordinator::finishScheduledAccessibilityCapture(
    const CapturedDesktopContext& context, AccessibilityCaptureReason reason, const std::string& source,
    const std::optional<std::string>& expectedBundleIdentifier, std::optional<QuietWindow> heartbeatStart,
    std::optional<WindowRead> readStart) {
    quietWindow_.reset();
    lastWholeRead_.reset();
    if (expectedBundleIdentifier) {
        auto bundle = bundleOf(context.application);
        if (!bundle || *bundle != *expectedBundleIdentifier) return;
    }
    if (!shouldObserve(context)) return;
    heartbeat_.noteCapture(now());
    auto tree = treeDiffer_.context(context.accessibilityTree, treeScope(context), context.accessibilityCoverage);
    if (!tree) return;
    // The differ now holds all of the window as read from that start.
    if (heartbeatStart && context.accessibilityCoverage && context.accessibilityCoverage->isComplete &&
        context.application && context.application->processIdentifier == heartbeatStart->processIdentifier)
        quietWindow_ = heartbeatStart;
    noteWholeRead(context, readStart);
    HistoryEventKind kind = HistoryEventKind::accessibilityChanged;
    std::optional<SelectionContext> selection;
    if (reason == AccessibilityCaptureReason::windowSettled || reason == AccessibilityCaptureReason::navigationSettled) {
        kind = HistoryEventKind::windowChanged;
    } else if (reason == AccessibilityCaptureReason::selectionSettled && context.selectedText &&
               !context.selectedText->empty()) {
        kind = HistoryEventKind::selectionChanged;
        selection = SelectionContext{context.selectedText, context.target};
    }
    // A selection or a window change is news even when the tree is not; any
    // other capture that brings nothing new writes nothing, so an idle window
    // adds no event, and its heartbeats space out.
    if (kind == HistoryEventKind::accessibilityChanged && tree->mode == AccessibilityTreeMode::partial &&
        tree->text.empty()) {
        if (reason == AccessibilityCaptureReason::activeHeartbeat) heartbeat_.backOff();
        if (context.accessibilityCoverage && !context.accessibilityCoverage->isComplete)
            scheduleContinuationIfNeeded(context);
        return;
    }
    heartbeat_.resetBackoff();
    rescheduleHeartbeat();
    persist(HistoryEvent(Uuid::random(), now(), kind, context.application, context.window, std::nullopt,
                         std::nullopt, selection, tree,
                         std::string("AX trigger: ") + rawValue(reason) + "; source: " + source));
    scheduleContinuationIfNeeded(context);
}

void CaptureCoordinator::noteWholeRead(const CapturedDesktopContext& context, const std::optional<WindowRead>& readStart) {
    if (readStart && context.accessibilityCoverage && context.accessibilityCoverage->isComplete &&
        context.application && context.application->processIdentifier == readStart->processIdentifier)
        lastWholeRead_ = readStart;
}

std::string CaptureCoordinator::treeScope(const CapturedDesktopContext& context) {
    auto bundle = bundleOf(context.application);
    auto title = context.window ? context.window->title : std::nullopt;
    return (bundle ? *bundle : std::string("unknown-app")) + "::" + (title ? *title : std::string("unknown-window"));
}

// ---------------------------------------------------------------- heartbeat

void CaptureCoordinator::setLastInteractionAt(Timestamp time) {
    const Timestamp previous = lastInteractionAt_;
    lastInteractionAt_ = time;
    // A shorter heartbeat interval may apply now.
    if (state_ == CaptureState::stopped) return;
    if (time >= previous) {
        heartbeat_.rescheduleAfterInteraction(previous);
    } else {
        heartbeat_.reschedule();
    }
}

void CaptureCoordinator::setActiveBundleIdentifier(std::optional<std::string> bundleIdentifier) {
    if (bundleIdentifier == activeBundleIdentifier_) return;  // the same plan
    activeBundleIdentifier_ = std::move(bundleIdentifier);
    rescheduleHeartbeat();
}

void CaptureCoordinator::rescheduleHeartbeat() {
    if (state_ != CaptureState::stopped) heartbeat_.reschedule();
}

CaptureHeartbeat::Outlook CaptureCoordinator::heartbeatOutlook() const {
    const bool sampling = state_ == CaptureState::running && systemPanelSuspensionCount_ == 0 && !privacyRulesUnknown_;
    const bool mayCapture = captureIsEnabled() &&
                            !pendingAccessibilityCaptures_.contains(AccessibilityCaptureReason::activeHeartbeat) &&
                            frontmostApplicationIsAllowed();
    return {sampling, usage_.lastPulseAt(), mayCapture, activeBundleIdentifier_, lastInteractionAt_};
}

void CaptureCoordinator::heartbeatTick() {
    const auto lastPulse = usage_.lastPulseAt();
    sampleActivityUsage();
    captureHeartbeatIfDue(usage_.lastPulseAt() != lastPulse);
}

void CaptureCoordinator::captureHeartbeatIfDue(bool sampled) {
    if (!captureIsEnabled() || !frontmostApplicationIsAllowed()) return;
    if (pendingAccessibilityCaptures_.contains(AccessibilityCaptureReason::activeHeartbeat)) return;
    const Timestamp current = now();
    bool due = heartbeat_.captureIsDueAt(current, activeBundleIdentifier_, lastInteractionAt_);
    // A heartbeat of a quiet window only looks at its event count. One that
    // would come due before the next usage sample looks now, on the wake-up
    // this sample took, instead of waking the thread on its own.
    if (!due && sampled && frontmostWindowIsQuiet())
        due = heartbeat_.captureIsDueAt(current.addingSeconds(ActivityUsageSampler::samplingInterval),
                                        activeBundleIdentifier_, lastInteractionAt_);
    if (due)
        scheduleAccessibilityCapture({AccessibilityCaptureReason::activeHeartbeat, 0}, "adaptive heartbeat",
                                     activeBundleIdentifier_);
}

std::optional<CaptureCoordinator::QuietWindow> CaptureCoordinator::heartbeatStartFor(int32_t processIdentifier) const {
    const auto events = accessibility_.eventCount(processIdentifier);
    if (!events) return std::nullopt;
    return QuietWindow{processIdentifier, *events, captureGeneration_, policy_.settings().captureTypedText};
}

std::optional<CaptureCoordinator::WindowRead> CaptureCoordinator::windowReadStartFor(
    const std::optional<ApplicationContext>& application) const {
    if (!application || !application->processIdentifier) return std::nullopt;
    const auto revision = accessibility_.windowRevision(*application->processIdentifier);
    if (!revision) return std::nullopt;
    return WindowRead{*application->processIdentifier, *revision, captureGeneration_,
                      policy_.settings().captureTypedText};
}

bool CaptureCoordinator::frontmostWindowIsQuiet() const {
    if (!quietWindow_) return false;
    const auto application = frontmostApplicationContext();
    if (!application || !application->processIdentifier) return false;
    return heartbeatStartFor(*application->processIdentifier) == quietWindow_;
}

void CaptureCoordinator::sampleActivityUsage() {
    bool running = state_ == CaptureState::running && systemPanelSuspensionCount_ == 0 && !privacyRulesUnknown_ &&
                   accessibility_.isProcessTrusted(false);
    bool desktopAvailable = (!desktopAvailable_ || desktopAvailable_()) && systemSuspensionReasons_.empty();
    auto frontmost = workspace_.frontmostApplication();
    usage_.sample(now(), mainThread_.clock().uptime(), running, desktopAvailable,
                  frontmost ? frontmost->bundleIdentifier : std::nullopt, persistence_);
}

}  // namespace quenby

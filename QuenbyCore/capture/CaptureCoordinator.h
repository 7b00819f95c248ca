#pragma once

// The observation loop: follows the frontmost application, takes delayed
// accessibility snapshots of it, samples foreground usage every 5 seconds, hands
// raw input to the input pipeline, captures work markers, and writes every
// event through one persistence chain so that writes reach the stores in the
// order they were created.
//
// Threading: confined to the main thread (the Scheduler given as
// `Environment::mainThread`): every public function must be called there, and
// every callback, timer and capture result runs there. Traversals run on the
// accessibility worker's queue; store writes on the persistence chain's own
// serial queue. The blocking operations (stopAndFlush, waitForPendingPersistence,
// clearAllHistory) wait only for that queue, never for the main thread.

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "QuenbyCore/capture/AccessibilityCaptureReason.h"
#include "QuenbyCore/capture/AccessibilityCaptureWorker.h"
#include "QuenbyCore/capture/AccessibilityTreeDiffer.h"
#include "QuenbyCore/capture/AccessibilityWatcher.h"
#include "QuenbyCore/capture/ActivityUsageObservation.h"
#include "QuenbyCore/capture/ActivityUsageStore.h"
#include "QuenbyCore/capture/CaptureCoordinatorServices.h"
#include "QuenbyCore/capture/CaptureHeartbeat.h"
#include "QuenbyCore/capture/CaptureMarkerRecorder.h"
#include "QuenbyCore/capture/CapturePersistenceChain.h"
#include "QuenbyCore/capture/CaptureUsageRecorder.h"
#include "QuenbyCore/capture/CaptureWriteHealth.h"
#include "QuenbyCore/markers/WorkMarkerStore.h"
#include "QuenbyCore/events/ObservationPolicy.h"
#include "QuenbyCore/events/ObservationSettingsStore.h"
#include "QuenbyCore/events/SegmentStore.h"
#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/NotificationCenter.h"
#include "QuenbyCore/foundation/OwnerGuard.h"
#include "QuenbyCore/platform/DesktopSession.h"
#include "QuenbyCore/platform/Workspace.h"

namespace quenby {

enum class CaptureState { stopped, running, paused };

QUENBY_JSON_ENUM(CaptureState, {
    {CaptureState::stopped, "stopped"},
    {CaptureState::running, "running"},
    {CaptureState::paused, "paused"},
})

class CaptureCoordinatorError : public std::runtime_error {
public:
    enum class Code { accessibilityPermissionRequired };
    explicit CaptureCoordinatorError(Code code) : std::runtime_error(description(code)), code_(code) {}
    Code code() const { return code_; }
    static const char* description(Code) {
        return "当前Ambrel进程尚未获得“辅助功能”权限。请在“采集与隐私”中完成授权；如果刚打开开关，请退出并重新打开Ambrel。";
    }

private:
    Code code_;
};

class CaptureCoordinator final : private CaptureCoordinatorServices {
public:
    using StateCallback = std::function<void(CaptureState)>;
    using ErrorCallback = std::function<void(std::exception_ptr)>;
    // The kind of failure event writes now meet and its first error, or none
    // and a null error once a write succeeds again.
    using WriteFailureCallback = std::function<void(std::optional<CaptureWriteFailure>, std::exception_ptr)>;
    // Starts the listen-only input monitor with a handler that must be called
    // on the main thread, and returns the function that stops it. Throws when
    // the monitor cannot start.
    using InputMonitorStarter =
        std::function<std::function<void()>(std::function<void(const RawInputEvent&)> handler)>;
    // Builds the input pipeline over the coordinator's services.
    using InputHandlingFactory = std::function<std::unique_ptr<InputHandling>(CaptureCoordinatorServices&)>;
    // The stored marker, or the reason it was refused or not stored.
    using MarkerResult = CaptureMarkerRecorder::Result;
    using MarkerCompletion = CaptureMarkerRecorder::Completion;

    // What the coordinator needs of the desktop. Everything referenced must
    // outlive the coordinator.
    struct Environment {
        Scheduler& mainThread;
        Workspace& workspace;
        DesktopSession& desktopSession;
        Accessibility& accessibility;
        // Whether the desktop is available (AutomaticWorkAvailability::isAvailable);
        // empty means always.
        std::function<bool()> desktopAvailable;
        // Seconds since the last user input of any kind, for usage; may be empty.
        ActivityUsageObservation::IdleTimeSource secondsSinceInput;
        // Empty: no input monitor is started.
        InputMonitorStarter startInputMonitor;
        // Empty: the standard InputPipeline.
        InputHandlingFactory makeInputHandling;
        NotificationCenter* center = nullptr;  // null: NotificationCenter::shared()
    };

    static constexpr const char* kPersistenceQueueLabel = "com.quenby.capture-persistence";

    // Creates the usage store ("activity-usage" under the segment store's
    // root), the policy with `initialSettings`, the differ and the capture
    // worker with the standard traversal limits. Starts nothing. The stores
    // must outlive the coordinator.
    CaptureCoordinator(SegmentStore& segmentStore, ObservationSettingsStore& settingsStore,
                       ObservationSettings initialSettings, Environment environment);
    // Performs stop(); captures and timers still pending do nothing afterwards.
    ~CaptureCoordinator() override;
    CaptureCoordinator(const CaptureCoordinator&) = delete;
    CaptureCoordinator& operator=(const CaptureCoordinator&) = delete;

    // Called synchronously with the new state at every transition.
    StateCallback onStateChange;
    // Called, posted to the main thread, with errors of loading settings.
    ErrorCallback onError;
    // Called, posted to the main thread in the order of the writes, when event
    // writes start failing, fail for another kind of reason, and when one
    // succeeds again; never once per failed event.
    WriteFailureCallback onWriteFailureChange;

    CaptureState state() const { return state_; }
    SegmentStore& segmentStore() { return segmentStore_; }
    ActivityUsageStore& usageStore() { return usage_.store(); }
    // The settings the policy applies now.
    ObservationSettings settings() const override { return policy_.settings(); }
    uint64_t captureGeneration() const override { return captureGeneration_; }
    bool captureIsEnabled() const override;

    // Starts capture. From paused: resume(); while running: nothing. Throws
    // CaptureCoordinatorError(accessibilityPermissionRequired) when the process
    // is not trusted (nothing changes), and rethrows a failure to start the
    // input monitor (state stays stopped).
    void start(bool promptForAccessibility = false);
    // running -> paused: input flushed, usage flushed; otherwise nothing.
    void pause();
    // paused -> running, with an activation capture; otherwise nothing.
    void resume();
    // Removes monitor, watcher, observers, heartbeat and pending captures,
    // writes pending input and queues the usage flush and segment close.
    void stop();
    // stop(), then waits for every queued write and closes the segment. Throws
    // the failure of the close.
    void stopAndFlush();
    // Waits for the writes queued before the call; throws the failure of the
    // last stop's close, if any.
    void waitForPendingPersistence();
    // Waits for pending writes (rethrowing, nothing cleared), then erases usage
    // and event history; throws the first failure.
    void clearAllHistory();
    // Loads the settings file into the policy. When it cannot be read the
    // failure goes to onError, the policy keeps its settings and capture
    // records nothing (no event, no usage) until updateSettings() succeeds:
    // a privacy rule that cannot be read must not fail open.
    void loadSettings();
    // Whether the last loadSettings() failed and no settings were saved since.
    bool privacyRulesUnknown() const { return privacyRulesUnknown_; }
    // Saves, then applies the settings and ends privacyRulesUnknown(); a save
    // failure is thrown and nothing is applied.
    void updateSettings(const ObservationSettings& settings);
    // The `limit` most recent events, newest first. Throws like the store.
    std::vector<HistoryEvent> loadRecentEvents(size_t limit);

    // Blocks until every traversal requested so far has finished on the worker
    // (their results are then queued on the main thread). For tests and shutdown.
    void waitForAccessibilityCaptures() { accessibilityCaptureWorker_->waitUntilIdle(); }

    // Brackets a system panel of the program's own; capture is off while one is open.
    void beginSystemPanelInteraction();
    void endSystemPanelInteraction();
    // The floating panel's region in root-window pixels (nullopt clears it);
    // input there is ignored.
    void setProductInteractionRegion(std::optional<ScreenPixelRect> region) { productInteractionRegion_ = region; }

    // Marks the moment `at`: a fresh snapshot of the frontmost application is
    // written as an event, then a marker pointing to it is inserted into
    // `store`. `completion` runs exactly once on the main thread, before return
    // for an immediate refusal; refusals are WorkMarkerError (unavailable,
    // contextChanged), store and append errors are passed on unchanged.
    // `store` must outlive the completion.
    void captureWorkMarker(Timestamp at, markers::WorkMarkerStore& store, MarkerCompletion completion);

private:
    enum class SystemSuspensionReason { sleep, inactiveSession, lockedScreen };

    struct PendingAccessibilityCapture {
        Uuid token;
        std::optional<std::string> expectedBundleIdentifier;
        TaskId workItem = 0;
        // A later request of the same reason moves these and the timer; a
        // timer that fires before `dueAt` re-arms itself for the rest.
        Timestamp dueAt;
        std::string source;
    };

    // What the marker link reads off the main thread.
    struct SharedState {
        std::atomic<bool> alive{true};
        std::atomic<bool> captureEnabled{false};
        std::atomic<uint64_t> generation{0};
    };

    // ---- services lent to the input pipeline ----
    Scheduler& mainThread() override { return mainThread_; }
    Timestamp now() const override { return mainThread_.clock().now(); }
    bool shouldObserve(const CapturedDesktopContext& context) const override;
    std::optional<ApplicationContext> frontmostApplicationContext() const override;
    std::optional<ApplicationContext> activeApplicationContext() const override { return activeApplicationContext_; }
    std::optional<KeyboardFocus> keyboardFocusAt(Timestamp keyTime) const override {
        return accessibility_.keyboardFocusAt(keyTime);
    }
    std::optional<std::string> activeBundleIdentifier() const override { return activeBundleIdentifier_; }
    void setActiveBundleIdentifier(std::optional<std::string> bundleIdentifier) override;
    Timestamp lastInteractionAt() const override { return lastInteractionAt_; }
    void setLastInteractionAt(Timestamp time) override;
    std::optional<ScreenPixelRect> productInteractionRegion() const override { return productInteractionRegion_; }
    void suppressFrontmostApplicationCapture() override;
    void enqueueAccessibilityCapture(std::optional<ApplicationContext> application,
                                     std::optional<ScreenPoint> mouseLocation, bool includeTree,
                                     bool includeEditableValues, uint64_t generation,
                                     CaptureCompletion completion) override;
    void enqueueAccessibilityCapture(std::optional<ApplicationContext> application,
                                     std::optional<ScreenPoint> mouseLocation, bool includeTree,
                                     bool includeEditableValues, uint64_t generation, CaptureCompletion completion,
                                     AccessibilitySnapshotter::TreeRead treeRead);
    void enqueueKeyCapture(ApplicationContext application, bool includeEditableValues, uint64_t generation,
                           CaptureCompletion completion) override;
    // What every capture's delivery checks: the generation now (a gone
    // coordinator's never matches), and the observation that precedes
    // `completion` on the main thread.
    std::function<uint64_t()> currentGenerationReader();
    CaptureCompletion observedCapture(CaptureCompletion completion);
    void scheduleAccessibilityCapture(const AccessibilityCaptureRequest& request, const std::string& source,
                                      std::optional<std::string> expectedBundleIdentifier) override;
    void persist(HistoryEvent event) override;

    // ---- lifecycle ----
    void setState(CaptureState state);
    void raiseGeneration();
    void raiseUsageRevision();
    void publishSharedState();
    void setSystemSuspension(SystemSuspensionReason reason, bool isSuspended);
    void setPrivacyRulesUnknown(bool unknown);
    void handleSessionChange(DesktopSessionChange change);
    void installObservers();
    void removeObservers();
    // Rearms the heartbeat's tick (see CaptureHeartbeat::reschedule) unless stopped.
    void rescheduleHeartbeat();
    CaptureHeartbeat::Outlook heartbeatOutlook() const;
    void heartbeatTick();
    void cancelPendingCaptures();
    void flushInputWithoutSnapshot();
    void notifyError(std::exception_ptr error);

    // ---- scheduled capture ----
    bool frontmostApplicationIsAllowed() const;
    bool isApplicationRejected(const std::optional<ApplicationContext>& application) const;
    void recordApplicationActivation();
    void handleAccessibilityNotification(const std::string& notification);
    void armAccessibilityCapture(AccessibilityCaptureReason reason, double delay, const Uuid& token);
    void runScheduledAccessibilityCapture(AccessibilityCaptureReason reason, const Uuid& token);
    void startScheduledAccessibilityCapture(AccessibilityCaptureReason reason, const Uuid& token);
    // What a read began from: the application, a mark of its announced
    // changes, the capture generation and whether typed text was read.
    struct ReadStart {
        int32_t processIdentifier = 0;
        uint64_t mark = 0;
        uint64_t generation = 0;
        bool typedText = false;
        friend bool operator==(const ReadStart&, const ReadStart&) = default;
    };
    // A heartbeat's, marked by the application's event count.
    using QuietWindow = ReadStart;
    // A tree read's, marked by the application's window revision.
    using WindowRead = ReadStart;
    // The state a heartbeat of the process would start from now; none while
    // its events are not counted.
    std::optional<QuietWindow> heartbeatStartFor(int32_t processIdentifier) const;
    std::optional<WindowRead> windowReadStartFor(const std::optional<ApplicationContext>& application) const;
    void finishApplicationActivation(const CapturedDesktopContext& context, std::optional<WindowRead> readStart);
    // A read of the whole window that began at `readStart` completed.
    void noteWholeRead(const CapturedDesktopContext& context, const std::optional<WindowRead>& readStart);
    bool frontmostWindowIsQuiet() const;
    void finishScheduledAccessibilityCapture(const CapturedDesktopContext& context, AccessibilityCaptureReason reason,
                                             const std::string& source,
                                             const std::optional<std::string>& expectedBundleIdentifier,
                                             std::optional<QuietWindow> heartbeatStart = std::nullopt,
                                             std::optional<WindowRead> readStart = std::nullopt);
    void scheduleContinuationIfNeeded(const CapturedDesktopContext& context);
    static std::string treeScope(const CapturedDesktopContext& context);
    // `sampled`: this tick took a usage sample.
    void captureHeartbeatIfDue(bool sampled);
    void sampleActivityUsage();

    // ---- markers ----
    void finishWorkMarker(const CapturedDesktopContext& context, Timestamp at, uint64_t generation,
                          const std::optional<int32_t>& processIdentifier,
                          const std::optional<WindowContext>& expectedWindow, markers::WorkMarkerStore& store,
                          MarkerCompletion completion);

    SegmentStore& segmentStore_;
    ObservationSettingsStore& settingsStore_;
    Scheduler& mainThread_;
    Workspace& workspace_;
    DesktopSession& desktopSession_;
    Accessibility& accessibility_;
    std::function<bool()> desktopAvailable_;
    InputMonitorStarter startInputMonitor_;
    NotificationCenter& center_;

    CaptureState state_ = CaptureState::stopped;
    // Owns the usage store: declared before the persistence chain so that the
    // chain's remaining links run first.
    CaptureUsageRecorder usage_;
    ObservationPolicyEngine policy_;
    AccessibilityTreeDiffer treeDiffer_;
    std::unique_ptr<InputHandling> input_;
    std::function<void()> stopInputMonitor_;
    std::unique_ptr<AccessibilityWatcher> accessibilityWatcher_;
    std::vector<Workspace::ObserverToken> workspaceObserverTokens_;
    std::vector<DesktopSession::ObserverToken> sessionObserverTokens_;
    std::set<SystemSuspensionReason> systemSuspensionReasons_;
    std::map<AccessibilityCaptureReason, PendingAccessibilityCapture> pendingAccessibilityCaptures_;
    // The last captures, the heartbeat's backoff and its tick.
    CaptureHeartbeat heartbeat_;
    // The last heartbeat that read the whole window, with the application's
    // event count when it began: while that count stands still and nothing
    // else changed, the window is as that heartbeat saw it.
    std::optional<QuietWindow> quietWindow_;
    // Where the last tree read that saw the whole window began: while the
    // window revision stands there, only the focused element can have changed
    // since, and a heartbeat reads that element again instead of the window.
    std::optional<WindowRead> lastWholeRead_;
    Timestamp lastInteractionAt_ = Timestamp::fromWholeUnixSeconds(-62'135'596'800);  // the distant past
    std::optional<std::string> activeBundleIdentifier_;
    std::optional<ApplicationContext> activeApplicationContext_;
    int systemPanelSuspensionCount_ = 0;
    // Capture is off while the user's rules are not known (see loadSettings).
    bool privacyRulesUnknown_ = false;
    uint64_t captureGeneration_ = 0;
    std::optional<ScreenPixelRect> productInteractionRegion_;
    CaptureMarkerRecorder markers_;

    std::shared_ptr<SharedState> shared_ = std::make_shared<SharedState>();
    // Callbacks hold its token: it is retired in the destructor, once capture stopped.
    OwnerGuard life_;

    // Read and changed only by the persistence chain's links; declared before
    // the chain so that its remaining links find it.
    CaptureWriteHealth writeHealth_;
    // Declared after the stores' owner so that its remaining links run first.
    CapturePersistenceChain persistence_{kPersistenceQueueLabel};
    // Declared last: its destructor finishes scheduled traversals.
    std::unique_ptr<AccessibilityCaptureWorker> accessibilityCaptureWorker_;
};

}  // namespace quenby

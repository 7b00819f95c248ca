#pragma once

// The floating panel's model: loads the stored active work, drives the
// active-work refresh, applies each snapshot to what the panel lists, and is
// the one writer of the panel's presentation state.
//
// Lives on the main thread. Every file read or write and the engine's refresh
// run as jobs on worker schedulers (threads the model owns, unless tests hand
// in their own) and come back to the main scheduler; nothing here blocks the
// main thread. The panel's stores are its own instances over the same files
// as the application's; the two sides meet only through those files.
//
// Every change of the presentation state goes through one write chain (see
// AmbrelPresentationWriteChain): writes, reloads and store commits in order,
// each laying the changes not on disk yet over what is stored.

#include <QObject>

#include <exception>
#include <filesystem>
#include <map>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AmbrelKit/model/AmbrelCapsuleReceipts.h"
#include "AmbrelKit/model/AmbrelPanelActions.h"
#include "AmbrelKit/model/AmbrelPanelEnvironment.h"
#include "AmbrelKit/model/AmbrelPanelState.h"
#include "AmbrelKit/model/AmbrelPendingRecommendation.h"
#include "AmbrelKit/model/AmbrelRecommendationQueue.h"
#include "QuenbyCore/activework/ActiveWorkRefreshResult.h"
#include "QuenbyCore/activework/inference/ActiveWorkInferenceEngine.h"
#include "QuenbyCore/activework/model/AmbrelPresentationState.h"
#include "QuenbyCore/activework/store/ActiveWorkStore.h"
#include "QuenbyCore/capture/AmbrelRuntime.h"
#include "QuenbyCore/delivery/ProactiveDeliveryGate.h"
#include "QuenbyCore/delivery/ReturnBriefingDwellClock.h"
#include "QuenbyCore/delivery/WorkSessionMonitor.h"
#include "QuenbyCore/foundation/Scheduler.h"
#include "QuenbyCore/platform/DesktopActivityProbe.h"
#include "QuenbyCore/platform/FolderChangeWatcher.h"
#include "QuenbyCore/recommendations/AmbrelTriggerPolicy.h"

namespace ambrel {

struct AmbrelDeliveryWait;

// What the model works with. Everything referenced must outlive the model.
struct AmbrelPanelServices {
    quenby::Scheduler& main;  // the main thread's executor and clock
    quenby::AmbrelRuntime& runtime;
    quenby::ActiveWorkStore& store;
    quenby::ActiveWorkInferenceEngine& engine;
    // Where store reads and writes and the refresh run; absent: a thread of
    // the model's own for each.
    quenby::Scheduler* storeWorker = nullptr;
    quenby::Scheduler* refreshWorker = nullptr;
    AmbrelCapsuleReceipts* receipts = nullptr;
    AmbrelPanelEnvironment environment;
    // Told on the main thread when background work of the panel failed in a
    // way the user is not shown (a presentation save): its area and description.
    std::function<void(const std::string& area, const std::string& description)> onBackgroundFailure;
    // The desktop the session monitor samples, and whether it is available
    // now without waiting on it; without a probe there is no session monitor.
    const quenby::DesktopActivityProbe* activityProbe = nullptr;
    std::function<bool()> isDesktopAvailable;
    quenby::NotificationCenter* center = nullptr;  // absent: the shared one
    // Whether a connector authorisation of a card is still current; absent:
    // none is.
    std::function<bool(const quenby::ConnectorContextAuthorization&, quenby::Timestamp)> connectorContextIsCurrent;
    // The memory folder and how to watch it; without either, only the
    // periodic reconciliation refreshes.
    std::optional<std::filesystem::path> memoryFolder;
    quenby::FolderChangeWatcherFactory memoryWatcherFactory;
};

class AmbrelPrototypeModel final : public QObject, public AmbrelPanelActions {
    Q_OBJECT

public:
    using Surface = AmbrelPanelState::Surface;
    using PresentationChange = std::function<void(quenby::AmbrelPresentationState&)>;
    using PendingRecommendation = AmbrelPendingRecommendation;
    using SnapshotRecommendationContext = AmbrelSnapshotRecommendationContext;
    using SuggestionPresentationPhase = AmbrelPanelState::SuggestionPresentationPhase;

    // Delays of the surfaces, in seconds.
    static constexpr double greetingDuration = 1.35;
    static constexpr double greetingHoverAdvance = 0.5;
    static constexpr double suggestionRetreatAfterContent = 26;
    static constexpr double suggestionRetreatAfterExit = 18;
    static constexpr double briefingRetreatAfterExit = 22;
    static constexpr double briefingPreviewDelay = 0.22;
    static constexpr double briefingPreviewSwitchDelay = 0.09;
    static constexpr double briefingPreviewDismissDelay = 0.1;
    static constexpr double dragTapSuppression = 0.14;
    static constexpr double minimumDragDistance = 4;
    // Promotion of the next queued card.
    static constexpr double promotionAfterRelease = 0.25;
    static constexpr double promotionAfterRetreat = 0.4;
    static constexpr size_t presentedSuggestionLimit = 100;
    static constexpr size_t reminderItemKeyLimit = 256;
    // Automatic work.
    static constexpr double reconciliationInterval = 300;
    static constexpr double recommendationInterval = 300;
    static constexpr double smartRefreshQuietPeriod = 20;
    static constexpr double refreshInProgressPoll = 2;
    static constexpr double resumeHandlingSpacing = 30;
    static constexpr double activityPersistenceInterval = 300;
    static constexpr double activityFutureTolerance = 5;
    static constexpr double maximumIdleReading = 2'592'000;

    static constexpr const char* loadedStatusMessage = "已载入上次工作状态";
    static constexpr const char* forcedRefreshStatusMessage = "正在重新理解工作状态";
    static constexpr const char* automaticRefreshStatusMessage = "正在检查新的工作记忆";
    static constexpr const char* updatedStatusMessage = "工作状态已更新";
    static constexpr const char* keptStatusMessage = "保留上次工作状态";
    static constexpr const char* failedStatusMessage = "暂时无法生成工作状态";
    static constexpr const char* waitingForMemoriesStatusMessage = "等待第一段工作记忆";

    // The user's actions on items.
    static constexpr double itemUndoWindow = 7;
    static constexpr const char* feedbackSaveFailedMessage = "未能保存，请重试。";
    static constexpr const char* feedbackUndoFailedMessage = "未能撤销，请重试。";
    static constexpr const char* explicitFeedbackReason = "explicit_item_feedback";
    static constexpr const char* organizationFailedPrefix = "整理未保存：";
    static constexpr const char* organizationUndoFailedPrefix = "无法撤销：";
    static constexpr const char* organizationUndoneMessage = "已撤销整理";
    // The change is stored but the list still shows the state before it.
    static constexpr const char* organizationReloadFailedPrefix = "整理已保存，但列表未能刷新：";
    static constexpr const char* organizationUndoReloadFailedPrefix = "已撤销整理，但列表未能刷新：";
    static constexpr const char* restoreCompletedFailedPrefix = "未能恢复这件事：";

    explicit AmbrelPrototypeModel(AmbrelPanelServices services, QObject* parent = nullptr);
    // Stops the refresh and the queued work; a save already running finishes.
    ~AmbrelPrototypeModel() override;

    const AmbrelPanelState& state() const { return state_; }
    const quenby::AmbrelPresentationState& presentationState() const;
    // How many changes to the presentation state no save has included yet.
    size_t stagedPresentationChangeCount() const;
    // The radar's lists: top-level items, split by whether they are shelved
    // (an item held in the radar stays in its main list).
    std::vector<quenby::ActiveWorkItem> radarItems() const;
    std::vector<quenby::ActiveWorkItem> shelvedItems() const;
    bool needsLaunchReturnCheck() const;
    std::optional<std::string> requestedSurface() const;
    bool hasFinishedStartup() const;

    // ---- actions ----
    void start() override;
    void refreshActiveWork(bool force) override;

    // ---- the radar's item actions ----
    // Each changes the working state and the lists at once and saves through
    // the write chain; a failed save is not shown. Ignored while a card's
    // decision is saving.
    void applyDisposition(quenby::ActiveWorkItemDispositionKind kind, const quenby::ActiveWorkItem& item) override;
    // Puts back what the item had before the pending action (a card's
    // decision is taken back through the store).
    void undoLastItemAction() override;
    void correctStatus(quenby::ActiveWorkItemStatus status, const quenby::ActiveWorkItem& item) override;
    void restoreAutomaticStatus(const quenby::ActiveWorkItem& item) override;
    // Asks the store to put the item back into the stored snapshot first; only
    // then is the completion removed. A refusal keeps the archive entry and
    // is shown in the organisation message.
    void restoreCompleted(const AmbrelPanelState::ArchivedCompletedItem& entry) override;
    void setCompletedArchiveExpanded(bool expanded) override;
    // Whether the pending radar action's undo window is still running.
    bool isItemUndoWindowOpen() const;

    // ---- organisation ----
    void setShelved(bool shelved, const quenby::ActiveWorkItem& item) override;
    void groupItem(const quenby::ActiveWorkItem& item, const quenby::ActiveWorkItem& target) override;
    // Commits `actions` through the store in the write chain, then reloads
    // the stored snapshot; the outcome is told in `organizationMessage`.
    void performOrganization(const std::vector<quenby::ActiveWorkOrganizationAction>& actions) override;
    void undoOrganization() override;

    // ---- decisions from cards ----
    std::optional<quenby::ActiveWorkItem> reminderActionItem(const quenby::AmbrelSuggestion& card) const override;
    std::optional<quenby::ActiveWorkItemFeedbackChange> reminderChange(
        const quenby::AmbrelSuggestion& card) const override;
    // Saves the decision through the store, which refuses it when the item's
    // stored disposition changed meanwhile; one decision or undo at a time.
    void performReminderAction(quenby::ActiveWorkItemUserIntent intent, const quenby::AmbrelSuggestion& card) override;
    void undoReminderAction(const quenby::AmbrelSuggestion& card) override;
    void undoCommittedReminderChange(const quenby::ActiveWorkItemFeedbackChange& change);
    // A card rated since the panel started; none at start, so the capsule's orb stays lit.
    bool hasRecordedFeedback() const override { return state_.lastFeedback.has_value(); }

    // ---- the presentation write chain ----
    // Applies `change` to the working state now and saves the whole state
    // after every earlier write. `done` (optional) gets whether the save
    // succeeded; on success with `notifyRecommendationHistory`, the history
    // handler runs first.
    void updatePresentationState(PresentationChange change, bool notifyRecommendationHistory,
                                 std::function<void(bool)> done = {});
    void persistPresentationState(bool notifyRecommendationHistory, std::function<void(bool)> done = {});
    // No write or reload queued or running.
    bool isPresentationChainIdle() const;

    // ---- recommendation records and traces ----
    void appendRecommendationTrace(const std::string& source, const quenby::AmbrelSuggestion* card,
                                   quenby::AmbrelRecommendationTraceOutcome outcome, const std::string& reason,
                                   bool persist);
    void upsertRecommendationRecord(const quenby::AmbrelSuggestion& card, const std::string& source,
                                    quenby::AmbrelRecommendationDeliveryState deliveryState,
                                    std::optional<quenby::Timestamp> presentedAt);
    // Cards that count as shown: the presented list, "presented" traces and
    // the last presented card.
    std::set<quenby::Uuid> presentedSuggestionIDs() const;
    // A queued or waiting card that will not be shown.
    void recordInvalidatedRecommendation(const quenby::AmbrelSuggestion& card, const std::string& source,
                                         const std::string& reason);
    // Fills missing context targets of records from the listed items; does
    // not save. Whether any record changed.
    bool hydrateRecommendationContextTargets();

    // ---- surfaces, hover and retreat timers ----
    // Every change of surface goes through here (revision, receipts, exit
    // time, leaving the briefing).
    void setSurface(Surface surface);
    // A return briefing, or a return card on the suggestion surface.
    bool isSessionReturnSurface() const;
    void collapse();
    void collapse(bool promoteQueuedRecommendation);
    void collapseWorkRadarAutomatically();
    void showWorkRadar();
    void resizeWorkRadar(double heightDelta, bool ended);
    // The drag's translation since its start; below 4 points in all nothing happens.
    void dragWindow(double dx, double dy);
    void endWindowDrag();
    void setSuggestionHovering(bool hovering);
    void setReturnBriefingTitleHovering(const quenby::Uuid& cardID, bool hovering) override;
    void setReturnBriefingListHovering(bool hovering) override;
    void setReturnBriefingFocusHovering(bool hovering) override;
    void showReturnBriefingPreview(const quenby::Uuid& cardID) override;
    // Hands the height to the window's handler, when one is installed.
    void reportReturnBriefingCardHeight(const quenby::Uuid& cardID, double height) override;
    void hideReturnBriefingPreview();
    void markSuggestionContextOpened(const quenby::Uuid& cardID) override;
    void showPreviousRecommendation();
    bool advanceRecommendationStack(const std::string& presentationReason);
    bool canNavigateToNextRecommendation() const;

    void transitionSuggestionToContent(const quenby::Uuid& cardID, bool automatic);
    void scheduleSuggestionRetreat(const quenby::Uuid& cardID, double delay);
    void scheduleReturnBriefingRetreat(double delay);
    // The briefing cards still worth showing, in order.
    std::vector<quenby::AmbrelSuggestion> currentReturnBriefingCards(
        const std::vector<quenby::AmbrelSuggestion>& cards) const;
    void registerRecommendationForNavigation(const quenby::AmbrelSuggestion& card, bool startsNewStack);
    void updateRecommendationNavigationState();
    void showNavigationCard(int index);

    // ---- presentation ----
    void present(const quenby::AmbrelSuggestion& card, bool isProactiveDelivery, const std::string& source,
                 const std::string& presentationReason, bool showsGreeting);
    // The greeting line of a kind at `now` in `timeZoneID` (empty: the user's zone).
    static std::string greeting(quenby::AmbrelSuggestionKind kind, quenby::Timestamp now,
                                const std::string& timeZoneID = {});
    void presentReturnBriefing(const std::vector<quenby::AmbrelSuggestion>& cards, const std::string& source);
    void reportReturnBriefingPresentation(bool isVisible, bool isSettled);
    void setReturnPresentationReady(bool ready);
    void rememberReminderItemIdentities(const std::vector<quenby::AmbrelSuggestion>& cards);

    // ---- delivery ----
    static bool isReturnReminder(const quenby::AmbrelSuggestion& card);
    // Why `card` may not be delivered unasked now; none when it may.
    std::optional<std::string> proactiveDenial(const quenby::AmbrelSuggestion& card, quenby::Timestamp now) const;
    // Content work allowed, recommendations on, and the desktop ready for a return.
    bool isReturnReady(quenby::Timestamp now) const;
    void enqueueRecommendation(PendingRecommendation entry, const std::string& reason);
    void beginRecommendation(PendingRecommendation entry, bool showsGreeting);
    std::optional<std::string> pendingInvalidationReason(const PendingRecommendation& entry, quenby::Timestamp now,
                                                         bool recheckEligibility) const;
    std::optional<PendingRecommendation> dequeueRecommendation();
    void promoteNextQueuedRecommendation(double after);
    // Gives up the slot and queues its entry again with `reason`.
    void requeueScheduledRecommendation(const std::string& reason);
    // Gives up the slot without showing or queueing its entry.
    void releaseScheduledRecommendation();

    // ---- recommendation sources ----
    // The user's switch, from the surface host; it does not store it.
    void setRecommendationsEnabled(bool enabled);
    bool isRecommendationsEnabled() const;
    void startSessionMonitoring();
    const quenby::WorkSessionMonitor* sessionMonitor() const;
    void handleSessionResume(double inactiveDuration, quenby::Timestamp now);
    void recordUserActivitySample(quenby::Timestamp date);
    void scheduleSessionSuggestion(double inactiveDuration, bool isFirstSessionOfDay, quenby::Timestamp now);
    void scheduleLaunchWorkdaySuggestionIfNeeded(quenby::Timestamp now);
    std::optional<quenby::Timestamp> latestWorkdayStartAt() const;
    void retirePendingReturnRecommendations();
    void scheduleSnapshotSuggestionIfNeeded(const quenby::ActiveWorkSnapshot& current,
                                            const std::optional<quenby::ActiveWorkSnapshot>& previous,
                                            const std::string& source);
    void clearAutomaticRecommendations(const std::string& reason, bool includingManualSurface);
    void presentRequestedSuggestionIfNeeded();
    void scheduleRecommendation(const quenby::AmbrelSuggestion& card, const std::string& source, int priority,
                                std::optional<quenby::Uuid> sourceSnapshotSuggestionID,
                                std::optional<SnapshotRecommendationContext> snapshotTriggerContext);
    void scheduleReturnBriefing(const std::vector<quenby::AmbrelSuggestion>& cards, const std::string& source,
                                int priority);

    // ---- automatic work scheduling ----
    // Observers of availability, the runtime switch and the connector; then
    // the runtime's current state. Registers nothing twice.
    void startAutomaticWorkMonitoring();
    void productRuntimeDidChange(bool refreshAfterResume);
    void updateAutomaticWorkScheduling(bool refreshAfterResume);
    void requestAutomaticRefresh();
    // Refreshes 20 s after the last call, once no refresh runs.
    void scheduleSmartRefresh();
    void startMemoryMonitoring();
    bool isAutomaticWorkScheduled() const;
    bool isSmartRefreshPending() const;
    const quenby::FolderChangeWatcher* memoryWatcher() const;

    // ---- what the timers and the delivery read (for the views' hosts and tests) ----
    uint64_t presentationRevision() const;
    std::optional<quenby::Timestamp> lastSurfaceExitAt() const;
    bool currentSuggestionIsProactive() const;
    bool isSuggestionHovering() const;
    bool isSuggestionContextOpen() const;
    std::optional<quenby::Uuid> hoveredReturnBriefingID() const;
    bool suppressesNextSurfaceTap() const;
    const quenby::ReturnBriefingDwellClock& returnBriefingDwell() const;
    bool returnBriefingIsVisible() const;
    bool hasPendingReturnPresentation() const;
    bool isSuggestionRetreatArmed() const;
    const std::vector<quenby::AmbrelSuggestion>& recommendationNavigationCards() const;
    int recommendationNavigationIndex() const;
    const AmbrelRecommendationQueue& recommendationQueue() const;
    const std::optional<PendingRecommendation>& scheduledRecommendation() const;
    const std::map<quenby::Uuid, std::vector<quenby::AmbrelSuggestion>>& returnBriefingCardsByLeadID() const;
    void setReturnBriefingCards(const quenby::Uuid& leadID, std::vector<quenby::AmbrelSuggestion> cards);
    const std::map<quenby::Uuid, std::set<std::string>>& reminderItemKeysBySuggestionID() const;

    // ---- callbacks installed by the host and the window ----
    void setRecommendationHistoryChangeHandler(std::function<void()> handler);
    void setWindowDragHandler(std::function<void(double dx, double dy, bool ended)> handler);
    void setWindowResizeHandler(std::function<void(double heightDelta, bool ended)> handler);
    // Told the measured height of a return briefing's card (by the window).
    void setReturnBriefingHeightHandler(std::function<void(const quenby::Uuid&, double)> handler);
    // Told whether the desktop is available, for the window's own session state.
    void setWindowSessionAvailabilityHandler(std::function<void(bool)> handler);
    // Asked for the application's main window (from the host).
    void setOpenMainInterfaceHandler(std::function<void()> handler);
    void openMainInterface() override;

signals:
    // Once after every operation that changed the published state.
    void changed();
    // A new field event to play (state().visualEvent).
    void visualEventPublished();

private:
    quenby::Timestamp now() const { return services_.main.clock().now(); }
    template <class Work, class Then>
    void runJob(quenby::Scheduler& worker, Work work, Then then);

    void runStartup();
    void finishStartup();
    void refresh(bool force, std::function<void()> then);
    void finishRefresh(bool force, uint64_t revision, const quenby::Uuid& operation,
                       std::optional<quenby::ActiveWorkSnapshot> previous,
                       std::optional<quenby::ActiveWorkRefreshResult> result, std::exception_ptr error,
                       std::function<void()> then);
    void apply(const quenby::ActiveWorkSnapshot& snapshot, const quenby::ActiveWorkRefreshResult* receipt,
               bool allowsVisualEvents);
    void publishSnapshotVisualEvent(const std::vector<quenby::ActiveWorkItem>& previous,
                                    const std::vector<quenby::ActiveWorkItem>& current);

    // Runs `work` on the store's worker, then `then` on the main thread with
    // its error (null on success); nothing when the model is gone by then.
    void runStoreJob(std::function<void()> work, std::function<void(std::exception_ptr)> then);
    static std::string describe(const std::exception_ptr& error);
    void reportFailure(const std::string& area, const std::string& description);

    // Shows the list read back after an organisation commit, or keeps the
    // list and says why with `failedPrefix`.
    void showOrganizationReload(const std::optional<quenby::ActiveWorkSnapshot>& snapshot,
                                const std::optional<std::string>& error, const char* failedPrefix);
    void failReminderAction(const std::exception_ptr& error, const std::string& logLine, const char* retryMessage);
    void pauseReminderForFeedback();
    void resumeReminderAfterFeedback();
    // Drops the queued, waiting, stacked and briefing cards about the decided item.
    void invalidateReminders(const quenby::ActiveWorkItemFeedbackChange& change);
    void publishFieldEvent(AmbrelFieldEventKind kind);
    void setPendingItemAction(AmbrelPanelState::PendingItemAction action);
    // Ends the undo window: a pending action it was kept for is withdrawn.
    void cancelItemUndoExpiry();
    void finishRestoreCompleted(const AmbrelPanelState::ArchivedCompletedItem& entry,
                                const std::optional<quenby::ActiveWorkSnapshot>& stored);
    void reapplySnapshot();

    void runWaitPass(const std::shared_ptr<AmbrelDeliveryWait>& task);
    void endWait(const quenby::Uuid& token);
    quenby::ProactiveDeliveryContext deliveryContext(const std::optional<quenby::AmbrelSuggestion>& current) const;
    void pauseReturnBriefingDwell();
    std::optional<quenby::AmbrelSuggestion> snapshotSuggestion() const;
    void stopSessionMonitoring(bool notifyUnavailable);
    // Effective-usage samples go to the store in batches, once a minute and
    // when monitoring stops: the store saves them once a minute, so its
    // thread need not wake for each one.
    void queueUsageSample(quenby::Timestamp at, std::optional<quenby::Timestamp> lastInputAt, bool available);
    void flushUsageSamples();
    void availabilityDidChange();
    void connectorDidChange();
    // Receipts play only while automatic content work is allowed.
    void applyReceiptGate();
    // The periodic chance for the snapshot's card.
    void runRecommendationPass();
    std::optional<double> idleReading() const;
    bool isDesktopAvailable() const;

    AmbrelPanelServices services_;
    AmbrelPanelState state_;
    // The rest of the model's own state and its parts (AmbrelPrototypeModelPrivate.h).
    struct Private;
    std::unique_ptr<Private> d_;
};

}  // namespace ambrel

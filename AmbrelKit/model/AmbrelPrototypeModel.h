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
// Presentation writes form one chain: each write starts after the previous
// one ended and stores every change made before it starts. Changes are kept
// as functions until a save that includes them succeeds, and a save lays
// them over the stored state under the folder lock, so neither this side
// nor the application side (nor a refresh) overwrites the other's newer
// decision; the reload after a refresh runs in the same chain and re-applies
// the changes that are not on disk yet.

#include <QObject>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "AmbrelKit/model/AmbrelCapsuleReceipts.h"
#include "AmbrelKit/model/AmbrelPanelActions.h"
#include "AmbrelKit/model/AmbrelPanelEnvironment.h"
#include "AmbrelKit/model/AmbrelPanelState.h"
#include "QuenbyCore/activework/ActiveWorkRefreshResult.h"
#include "QuenbyCore/activework/inference/ActiveWorkInferenceEngine.h"
#include "QuenbyCore/activework/model/AmbrelPresentationState.h"
#include "QuenbyCore/activework/store/ActiveWorkStore.h"
#include "QuenbyCore/capture/AmbrelRuntime.h"
#include "QuenbyCore/foundation/Scheduler.h"

namespace ambrel {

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
};

class AmbrelPrototypeModel final : public QObject, public AmbrelPanelActions {
    Q_OBJECT

public:
    using Surface = AmbrelPanelState::Surface;
    using PresentationChange = std::function<void(quenby::AmbrelPresentationState&)>;

    static constexpr const char* loadedStatusMessage = "已载入上次工作状态";
    static constexpr const char* forcedRefreshStatusMessage = "正在重新理解工作状态";
    static constexpr const char* automaticRefreshStatusMessage = "正在检查新的工作记忆";
    static constexpr const char* updatedStatusMessage = "工作状态已更新";
    static constexpr const char* keptStatusMessage = "保留上次工作状态";
    static constexpr const char* failedStatusMessage = "暂时无法生成工作状态";

    explicit AmbrelPrototypeModel(AmbrelPanelServices services, QObject* parent = nullptr);
    // Stops the refresh and the queued work; a save already running finishes.
    ~AmbrelPrototypeModel() override;

    const AmbrelPanelState& state() const { return state_; }
    const quenby::AmbrelPresentationState& presentationState() const { return presentation_; }
    // The radar's lists: top-level items, split by whether they are shelved
    // (an item held in the radar stays in its main list).
    std::vector<quenby::ActiveWorkItem> radarItems() const;
    std::vector<quenby::ActiveWorkItem> shelvedItems() const;
    bool needsLaunchReturnCheck() const { return needsLaunchReturnCheck_; }
    std::optional<std::string> requestedSurface() const { return requestedSurface_; }
    bool hasFinishedStartup() const { return startupFinished_; }

    // ---- actions ----
    void start() override;
    void refreshActiveWork(bool force) override;

    // ---- the presentation write chain ----
    // Applies `change` to the working state now and saves the whole state
    // after every earlier write. `done` (optional) gets whether the save
    // succeeded; on success with `notifyRecommendationHistory`, the history
    // handler runs first.
    void updatePresentationState(PresentationChange change, bool notifyRecommendationHistory,
                                 std::function<void(bool)> done = {});
    void persistPresentationState(bool notifyRecommendationHistory, std::function<void(bool)> done = {});
    // No write or reload queued or running.
    bool isPresentationChainIdle() const { return !chainBusy_ && chain_.empty(); }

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

    // ---- callbacks installed by the host and the window ----
    void setRecommendationHistoryChangeHandler(std::function<void()> handler) {
        recommendationHistoryChangeHandler_ = std::move(handler);
    }

signals:
    // Once after every operation that changed the published state.
    void changed();
    // A new field event to play (state().visualEvent).
    void visualEventPublished();

private:
    struct Mutation {
        uint64_t sequence;
        PresentationChange change;
    };
    struct ChainStep {
        bool isReload = false;
        bool notify = false;
        std::function<void(bool)> done;
    };

    quenby::Timestamp now() const { return services_.main.clock().now(); }
    void post(quenby::Scheduler& worker, std::function<void()> job);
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

    void enqueue(ChainStep step);
    void pumpChain();
    void beginWrite(quenby::ActiveWorkStore* store, ChainStep step);
    void finishWrite(std::optional<quenby::AmbrelPresentationState> saved, uint64_t savedThrough,
                     const std::string& error, ChainStep step);
    void finishReload(std::optional<quenby::AmbrelPresentationState> loaded, ChainStep step);
    void reportFailure(const std::string& area, const std::string& description);

    AmbrelPanelServices services_;
    AmbrelPanelState state_;
    quenby::AmbrelPresentationState presentation_;
    std::optional<std::string> requestedSurface_;
    bool needsLaunchReturnCheck_ = true;
    bool hasAppliedInitialWorkItems_ = false;
    bool started_ = false;
    bool startupFinished_ = false;
    std::optional<quenby::Timestamp> lastActivityPersistenceAt_;
    std::set<std::string> radarHeldKeys_;
    std::function<void()> recommendationHistoryChangeHandler_;

    std::deque<ChainStep> chain_;
    bool chainBusy_ = false;
    std::vector<Mutation> unsaved_;  // changes no successful save has included yet
    uint64_t mutationSequence_ = 0;

    std::stop_source stop_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Declared last: destroyed (and joined) first, before what their jobs use.
    std::unique_ptr<quenby::ThreadScheduler> ownStoreWorker_;
    std::unique_ptr<quenby::ThreadScheduler> ownRefreshWorker_;
};

}  // namespace ambrel

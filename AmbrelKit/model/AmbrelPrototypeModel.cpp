#include "AmbrelKit/model/AmbrelPrototypeModel.h"
#include "AmbrelKit/model/AmbrelPrototypeModelPrivate.h"

#include "AmbrelKit/model/AmbrelCardSources.h"
#include "AmbrelKit/model/AmbrelDeliverySlot.h"
#include "AmbrelKit/model/AmbrelOrganizationCommits.h"
#include "AmbrelKit/model/AmbrelPanelJobs.h"
#include "AmbrelKit/model/AmbrelPresentationWriteChain.h"
#include "AmbrelKit/model/AmbrelRefreshSchedule.h"
#include "AmbrelKit/model/AmbrelSurfaceTimers.h"

#include <algorithm>
#include <exception>
#include <map>

#include "QuenbyCore/activework/ActiveWorkDispositionPolicy.h"
#include "QuenbyCore/activework/reply/ActiveWorkInferenceError.h"
#include "QuenbyCore/activework/organization/ActiveWorkOrganizationPolicy.h"
#include "QuenbyCore/capture/BackgroundWorkPolicy.h"
#include "QuenbyCore/foundation/ErrorText.h"
#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/Log.h"
#include "QuenbyCore/memory/worker/MemoryWorkPolicy.h"
#include "QuenbyCore/recommendations/AmbrelRecommendationHistory.h"

namespace ambrel {

using namespace quenby;

namespace {

const Logger& panelLog() {
    static const Logger logger("ambrel.panel");
    return logger;
}

bool isDeferral(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const AutomaticWorkDeferred&) {
        return true;
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

std::optional<AmbrelFieldEventKind> fieldEventKind(ActiveWorkItemStatus status) {
    switch (status) {
        case ActiveWorkItemStatus::progressing: return AmbrelFieldEventKind::progressing;
        case ActiveWorkItemStatus::waiting: return AmbrelFieldEventKind::waiting;
        case ActiveWorkItemStatus::atRisk: return AmbrelFieldEventKind::atRisk;
        case ActiveWorkItemStatus::paused:
        case ActiveWorkItemStatus::shelved: return AmbrelFieldEventKind::paused;
        case ActiveWorkItemStatus::toResume: return std::nullopt;
    }
    return std::nullopt;
}

// No completed memory yet: the normal first hour after setup, not a failure.
bool isWithoutMemories(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ActiveWorkInferenceError& e) {
        return e.errorCase() == ActiveWorkInferenceError::Case::noMemories;
    } catch (...) {
        return false;
    }
}

}  // namespace

AmbrelPrototypeModel::AmbrelPrototypeModel(AmbrelPanelServices services, QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      d_(std::make_unique<Private>(services_.main, services_.environment.usesSingleReminderTiming)) {
    if (!services_.storeWorker) {
        d_->ownStoreWorker_ = std::make_unique<ThreadScheduler>(services_.main.clock());
        services_.storeWorker = d_->ownStoreWorker_.get();
    }
    if (!services_.refreshWorker) {
        d_->ownRefreshWorker_ = std::make_unique<ThreadScheduler>(services_.main.clock());
        services_.refreshWorker = d_->ownRefreshWorker_.get();
    }
    d_->writes_ = std::make_unique<AmbrelPresentationWriteChain>(
        services_.main, *services_.storeWorker, services_.store,
        AmbrelPresentationWriteChain::Hooks{
            .onFailure = [this](const std::string& area, const std::string& description) {
                reportFailure(area, description);
            },
            .onHistoryChanged = [this] {
                if (d_->recommendationHistoryChangeHandler_) d_->recommendationHistoryChangeHandler_();
            },
        });
    d_->organization_ =
        std::make_unique<AmbrelOrganizationCommits>(*d_->writes_, services_.store, services_.main.clock());
    d_->timers_ = std::make_unique<AmbrelSurfaceTimers>(services_.main);
    d_->sources_ = std::make_unique<AmbrelCardSources>();
    d_->slot_ = std::make_unique<AmbrelDeliverySlot>(
        services_.main, [this](const std::shared_ptr<AmbrelDeliveryWait>& wait) { runWaitPass(wait); });
    d_->refreshSchedule_ = std::make_unique<AmbrelRefreshSchedule>(
        services_.main,
        AmbrelRefreshSchedule::Intervals{
            .reconciliation = reconciliationInterval,
            .recommendation = recommendationInterval,
            .smartRefreshQuietPeriod = smartRefreshQuietPeriod,
            .refreshInProgressPoll = refreshInProgressPoll,
        },
        AmbrelRefreshSchedule::Hooks{
            .allowsWork = [this] { return services_.runtime.allowsAutomaticContentWork(); },
            .isRefreshing = [this] { return state_.isRefreshing; },
            .refresh = [this](std::function<void()> done) { refresh(false, std::move(done)); },
            .recommendationPass = [this] { runRecommendationPass(); },
        });
}

AmbrelPrototypeModel::~AmbrelPrototypeModel() {
    d_->alive_.retire();
    d_->stop_.request_stop();
    d_->sessionMonitor_.reset();  // calls nothing back
}

// ---- jobs ----

template <class Work, class Then>
void AmbrelPrototypeModel::runJob(Scheduler& worker, Work work, Then then) {
    runPanelJob(worker, services_.main, d_->alive_, std::move(work), std::move(then));
}

void AmbrelPrototypeModel::runStoreJob(std::function<void()> work, std::function<void(std::exception_ptr)> then) {
    runJob(
        *services_.storeWorker,
        [work = std::move(work)] {
            work();
            return true;
        },
        [then = std::move(then)](std::optional<bool>, std::exception_ptr error) { then(error); });
}

std::string AmbrelPrototypeModel::describe(const std::exception_ptr& error) { return quenby::describeException(error); }

// ---- derived lists ----

std::vector<ActiveWorkItem> AmbrelPrototypeModel::radarItems() const {
    std::vector<ActiveWorkItem> items;
    for (auto& item : ActiveWorkOrganizationPolicy::independent(state_.allOrganizationItems,
                                                                presentationState().itemDispositionsByStableKey)) {
        if (!item.isShelved() || d_->radarHeldKeys_.contains(item.stableKey)) items.push_back(std::move(item));
    }
    return items;
}

std::vector<ActiveWorkItem> AmbrelPrototypeModel::shelvedItems() const {
    std::vector<ActiveWorkItem> items;
    for (auto& item : ActiveWorkOrganizationPolicy::independent(state_.allOrganizationItems,
                                                                presentationState().itemDispositionsByStableKey)) {
        if (item.isShelved() && !d_->radarHeldKeys_.contains(item.stableKey)) items.push_back(std::move(item));
    }
    return items;
}

// ---- start-up ----

void AmbrelPrototypeModel::start() {
    if (d_->started_) return;
    d_->started_ = true;
    const AmbrelPanelEnvironment& environment = services_.environment;
    d_->requestedSurface_ = environment.requestedSurface;
    d_->needsLaunchReturnCheck_ = environment.needsLaunchReturnCheck();
    state_.surface = d_->requestedSurface_ == "radar" ? Surface::workRadar : Surface::capsule;
    emit changed();
    quenby::OwnerGuard::Token alive = d_->alive_;
    services_.main.post([this, alive] {
        if (quenby::OwnerGuard::alive(alive)) runStartup();
    });
}

void AmbrelPrototypeModel::runStartup() {
    ActiveWorkStore* store = &services_.store;
    runJob(
        *services_.storeWorker,
        [store] {
            // A last presented card missing from the presented list is put back
            // there at once, outside the write chain; the repair is decided
            // again on the state read under the folder lock it is saved under.
            const auto needsRepair = [](const AmbrelPresentationState& state) {
                return state.lastPresentedSuggestionID &&
                       std::ranges::find(state.presentedSuggestionIDs, *state.lastPresentedSuggestionID) ==
                           state.presentedSuggestionIDs.end();
            };
            AmbrelPresentationState loaded = store->loadPresentationState();
            if (!needsRepair(loaded)) return loaded;
            try {
                store->updatePresentationState([&](AmbrelPresentationState& state) {
                    const bool repairs = needsRepair(state);
                    if (repairs) state.presentedSuggestionIDs.push_back(*state.lastPresentedSuggestionID);
                    loaded = state;
                    return repairs;
                });
            } catch (const std::exception& e) {
                panelLog().error(std::string("repairing the presented cards failed: ") + e.what());
                if (needsRepair(loaded)) loaded.presentedSuggestionIDs.push_back(*loaded.lastPresentedSuggestionID);
            }
            return loaded;
        },
        [this, store](std::optional<AmbrelPresentationState> loaded, std::exception_ptr) {
            // An unreadable state starts the panel from an empty one.
            d_->writes_->adoptStored(loaded ? std::move(*loaded) : AmbrelPresentationState{});
            std::optional<Timestamp> storedActivity;
            if (presentationState().lastUserActivityAt)
                storedActivity = Timestamp(*presentationState().lastUserActivityAt);
            d_->sources_->setLastActivitySave(storedActivity);
            runJob(*services_.storeWorker, [store] { return store->loadSnapshot(); },
                   [this](std::optional<std::optional<ActiveWorkSnapshot>> snapshot, std::exception_ptr) {
                       if (snapshot && *snapshot) {
                           apply(**snapshot, nullptr, true);
                           state_.statusMessage = loadedStatusMessage;
                           emit changed();
                       }
                       startAutomaticWorkMonitoring();
                       if (services_.environment.skipsFirstRefresh) {
                           finishStartup();
                       } else {
                           refresh(false, [this] { finishStartup(); });
                       }
                   });
        });
}

void AmbrelPrototypeModel::finishStartup() {
    startMemoryMonitoring();
    presentRequestedSuggestionIfNeeded();
    if (const auto absence = services_.environment.simulatedAbsence; absence && *absence > 0) {
        scheduleSessionSuggestion(*absence, false, now());
    }
    d_->startupFinished_ = true;
    emit changed();
}

// ---- refresh ----

void AmbrelPrototypeModel::refreshActiveWork(bool force) { refresh(force, {}); }

void AmbrelPrototypeModel::refresh(bool force, std::function<void()> then) {
    AmbrelRuntime& runtime = services_.runtime;
    if (runtime.isPreparingForTermination() || (!force && !runtime.allowsAutomaticContentWork()) ||
        state_.isRefreshing) {
        if (then) then();
        return;
    }
    state_.isRefreshing = true;
    const uint64_t revision = runtime.revision();
    const BackgroundWorkPolicy policy =
        force ? BackgroundWorkPolicy::productManual() : BackgroundWorkPolicy::automatic(runtime);
    const Uuid operation = runtime.beginOperation(!force);
    state_.inferenceError.reset();
    state_.statusMessage = force ? forcedRefreshStatusMessage : automaticRefreshStatusMessage;
    std::optional<ActiveWorkSnapshot> previous = state_.snapshot;
    const Timestamp at = now();
    emit changed();

    ActiveWorkInferenceEngine* engine = &services_.engine;
    AmbrelRuntime* runtimePtr = &runtime;
    runJob(
        *services_.refreshWorker,
        [engine, runtimePtr, policy, force, at, stop = d_->stop_.get_token()] {
            const BackgroundWorkPolicyGate gate(policy, *runtimePtr);
            return engine->refreshWithChangesIfNeeded(force, at, gate, stop);
        },
        [this, force, revision, operation, previous = std::move(previous), then = std::move(then)](
            std::optional<ActiveWorkRefreshResult> result, std::exception_ptr error) mutable {
            finishRefresh(force, revision, operation, std::move(previous), std::move(result), error,
                          std::move(then));
        });
}

void AmbrelPrototypeModel::finishRefresh(bool force, uint64_t revision, const Uuid& operation,
                                         std::optional<ActiveWorkSnapshot> previous,
                                         std::optional<ActiveWorkRefreshResult> result, std::exception_ptr error,
                                         std::function<void()> then) {
    auto end = [this, operation, then = std::move(then)] {
        state_.isRefreshing = false;
        services_.runtime.finishOperation(operation);
        emit changed();
        if (then) then();
    };
    if (!result) {
        if (isDeferral(error)) {
            state_.statusMessage = keptStatusMessage;
        } else if (isWithoutMemories(error)) {
            // The panel shows its empty state; the engine's text stays in the log.
            panelLog().info(describe(error));
            state_.statusMessage = state_.snapshot ? keptStatusMessage : waitingForMemoriesStatusMessage;
        } else {
            state_.inferenceError = describe(error);
            state_.statusMessage = state_.snapshot ? keptStatusMessage : failedStatusMessage;
        }
        end();
        return;
    }
    // A result whose read-back failed is saved all the same; the fault is recorded.
    if (result->readBackFailure) reportFailure("active-work commit", *result->readBackFailure);
    // The reload runs in the write chain, after every write requested so far,
    // and keeps the changes that are not saved yet.
    d_->writes_->reload([this, force, revision, previous = std::move(previous), result = std::move(*result),
                       end = std::move(end)](bool) mutable {
        if (services_.runtime.permitsAutomaticWork(revision)) {
            apply(result.snapshot, &result, true);
            scheduleSnapshotSuggestionIfNeeded(result.snapshot, previous, force ? "forced_refresh" : "memory_refresh");
        } else {
            apply(result.snapshot, nullptr, false);
        }
        state_.statusMessage = updatedStatusMessage;
        end();
    });
}

// ---- snapshot application ----

void AmbrelPrototypeModel::apply(const ActiveWorkSnapshot& snapshot, const ActiveWorkRefreshResult* receipt,
                                 bool allowsVisualEvents) {
    const std::vector<ActiveWorkItem> previousItems = state_.workItems;
    state_.snapshot = snapshot;
    const AmbrelPresentationState& presentation = presentationState();
    const auto& dispositions = presentation.itemDispositionsByStableKey;
    const ActiveWorkSnapshot corrected = ActiveWorkDispositionPolicy::filtered(
        snapshot, dispositions, presentation.itemStatusCorrectionsByStableKey, presentation.itemAttentionByStableKey,
        presentation.itemGroupingByStableKey);
    std::vector<ActiveWorkItem> followed = ActiveWorkOrganizationPolicy::following(corrected.workItems, dispositions);

    // A refresh that committed changes announces them through the receipts instead.
    if (allowsVisualEvents && services_.runtime.allowsAutomaticContentWork() && d_->hasAppliedInitialWorkItems_ &&
        (!receipt || receipt->changes.empty())) {
        publishSnapshotVisualEvent(previousItems, followed);
    }
    state_.allOrganizationItems = corrected.workItems;
    state_.workItems = std::move(followed);

    std::map<std::string, const ActiveWorkItem*> snapshotByKey;
    for (const ActiveWorkItem& item : snapshot.workItems) snapshotByKey.try_emplace(item.stableKey, &item);

    std::vector<AmbrelPanelState::ArchivedCompletedItem> archive;
    std::vector<ActiveWorkItemDisposition> archived;
    for (const auto& [key, disposition] : dispositions) {
        archived.push_back(disposition);
        if (disposition.kind != ActiveWorkItemDispositionKind::completed) continue;
        const ActiveWorkItem* stored = nullptr;
        if (auto it = presentation.completedItemSnapshotsByStableKey.find(key);
            it != presentation.completedItemSnapshotsByStableKey.end()) {
            stored = &it->second;
            std::optional<ActiveWorkGrouping> grouping = stored->grouping;
            if (auto g = presentation.itemGroupingByStableKey.find(key);
                g != presentation.itemGroupingByStableKey.end()) {
                grouping = g->second;
            }
            // A completed step is shown under its lead item.
            if (grouping && grouping->parentKey) continue;
        }
        const ActiveWorkItem* current = nullptr;
        if (auto it = snapshotByKey.find(key); it != snapshotByKey.end()) current = it->second;
        if (current && ActiveWorkDispositionPolicy::isVisible(*current, dispositions)) continue;
        std::optional<ActiveWorkItem> item;
        if (stored) {
            item = *stored;
        } else if (current) {
            item = *current;
        }
        archive.push_back({disposition, std::move(item)});
    }
    std::ranges::stable_sort(archive, std::greater<>{},
                             [](const auto& entry) { return Timestamp(entry.disposition.createdAt); });
    state_.completedItems = std::move(archive);

    if (services_.receipts) {
        if (d_->hasAppliedInitialWorkItems_) services_.receipts->update(state_.workItems, archived, receipt);
        services_.receipts->remember(snapshot.workItems, archived);
    }
    d_->hasAppliedInitialWorkItems_ = true;

    // A card or briefing on screen is never replaced here.
    if (state_.surface != Surface::suggestion && state_.surface != Surface::returnBriefing) {
        state_.suggestion = corrected.suggestion;
    }
    // The caller announces the change once its operation is complete.
    if (hydrateRecommendationContextTargets()) persistPresentationState(true);
}

void AmbrelPrototypeModel::publishSnapshotVisualEvent(const std::vector<ActiveWorkItem>& previous,
                                                      const std::vector<ActiveWorkItem>& current) {
    std::map<std::string, ActiveWorkItemStatus> before;
    for (const ActiveWorkItem& item : previous) before.try_emplace(item.stableKey, item.status);
    std::vector<ActiveWorkItemStatus> changedStatuses;
    for (const ActiveWorkItem& item : current) {
        if (auto it = before.find(item.stableKey); it != before.end() && it->second != item.status) {
            changedStatuses.push_back(item.status);
        }
    }
    if (changedStatuses.empty()) return;
    std::optional<AmbrelFieldEventKind> kind =
        std::ranges::find(changedStatuses, ActiveWorkItemStatus::atRisk) != changedStatuses.end()
            ? std::optional(AmbrelFieldEventKind::atRisk)
            : fieldEventKind(changedStatuses.front());
    if (!kind) return;
    state_.visualEvent = AmbrelFieldEvent{Uuid::random(), *kind, now(), false};
    emit visualEventPublished();
}

// ---- the presentation write chain ----

const AmbrelPresentationState& AmbrelPrototypeModel::presentationState() const { return d_->writes_->state(); }

size_t AmbrelPrototypeModel::stagedPresentationChangeCount() const { return d_->writes_->stagedCount(); }

bool AmbrelPrototypeModel::isPresentationChainIdle() const { return d_->writes_->isIdle(); }

void AmbrelPrototypeModel::updatePresentationState(PresentationChange change, bool notifyRecommendationHistory,
                                                   std::function<void(bool)> done) {
    d_->writes_->update(std::move(change), notifyRecommendationHistory, std::move(done));
}

void AmbrelPrototypeModel::persistPresentationState(bool notifyRecommendationHistory, std::function<void(bool)> done) {
    d_->writes_->persist(notifyRecommendationHistory, std::move(done));
}

void AmbrelPrototypeModel::reportFailure(const std::string& area, const std::string& description) {
    panelLog().error(description);
    if (services_.onBackgroundFailure) services_.onBackgroundFailure(area, description);
}

// ---- recommendation records and traces ----

void AmbrelPrototypeModel::appendRecommendationTrace(const std::string& source, const AmbrelSuggestion* card,
                                                     AmbrelRecommendationTraceOutcome outcome,
                                                     const std::string& reason, bool persist) {
    std::optional<AmbrelSuggestion> cardCopy;
    if (card) cardCopy = *card;
    PresentationChange change = [id = Uuid::random(), source, cardCopy = std::move(cardCopy), outcome, reason,
                                 at = now()](AmbrelPresentationState& state) {
        AmbrelRecommendationHistory::appendTrace(state, id, source, cardCopy ? &*cardCopy : nullptr, outcome,
                                                 reason, at);
    };
    if (persist) {
        updatePresentationState(std::move(change), false);
    } else {
        d_->writes_->stage(std::move(change));
    }
}

void AmbrelPrototypeModel::upsertRecommendationRecord(const AmbrelSuggestion& card, const std::string& source,
                                                      AmbrelRecommendationDeliveryState deliveryState,
                                                      std::optional<Timestamp> presentedAt) {
    updatePresentationState(
        [card, source, deliveryState, presentedAt, items = state_.workItems, at = now()](AmbrelPresentationState& s) {
            AmbrelRecommendationHistory::upsertRecord(s, card, items, source, deliveryState, presentedAt, at);
        },
        true);
}

std::set<Uuid> AmbrelPrototypeModel::presentedSuggestionIDs() const {
    std::set<Uuid> ids = AmbrelRecommendationHistory::presentedSuggestionIDs(presentationState());
    if (presentationState().lastPresentedSuggestionID) ids.insert(*presentationState().lastPresentedSuggestionID);
    return ids;
}

void AmbrelPrototypeModel::recordInvalidatedRecommendation(const AmbrelSuggestion& card, const std::string& source,
                                                           const std::string& reason) {
    // A return briefing led by this card is abandoned with it.
    d_->returnBriefingCardsByLeadID_.erase(card.id);
    const bool hasRecord = std::ranges::any_of(presentationState().recommendationRecords,
                                               [&](const AmbrelRecommendationRecord& r) { return r.id == card.id; });
    if (hasRecord) {
        updatePresentationState(
            [id = card.id, at = now()](AmbrelPresentationState& s) {
                AmbrelRecommendationHistory::withdrawRecord(s, id, at);
            },
            true);
    }
    const auto outcome = reason == "delivery_candidate_expired" ? AmbrelRecommendationTraceOutcome::expired
                                                                 : AmbrelRecommendationTraceOutcome::suppressed;
    appendRecommendationTrace(source, &card, outcome, reason, true);
}

bool AmbrelPrototypeModel::hydrateRecommendationContextTargets() {
    return d_->writes_->stageIfChanged([items = state_.workItems, at = now()](AmbrelPresentationState& s) {
        return AmbrelRecommendationHistory::hydrateContextTargets(s, items, at);
    });
}

}  // namespace ambrel

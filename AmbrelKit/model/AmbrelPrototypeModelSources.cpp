// Where the panel's cards come from: the snapshot's own suggestion, returns
// to the desk after an absence, the launch-time workday check and the
// requested preview; and how each candidate is handed to delivery.

#include <algorithm>
#include <cmath>
#include <utility>

#include "AmbrelKit/model/AmbrelPrototypeModel.h"
#include "AmbrelKit/model/AmbrelPrototypeModelPrivate.h"
#include "AmbrelKit/model/AmbrelCardSources.h"
#include "AmbrelKit/model/AmbrelPresentationWriteChain.h"
#include "QuenbyCore/activework/organization/ActiveWorkEffectiveUsageFile.h"
#include "QuenbyCore/activework/ActiveWorkDispositionPolicy.h"
#include "QuenbyCore/recommendations/AmbrelRecommendationDeduplicationPolicy.h"
#include "QuenbyCore/recommendations/AmbrelSuggestionFactory.h"
#include "QuenbyCore/recommendations/RelatedWorkItems.h"
#include "QuenbyCore/recommendations/SnapshotSuggestionTriggerPolicy.h"
#include "QuenbyCore/recommendations/WorkdayCyclePolicy.h"

namespace ambrel {

using namespace quenby;

namespace {

using Outcome = AmbrelRecommendationTraceOutcome;
using DeliveryState = AmbrelRecommendationDeliveryState;

AmbrelCardSources::View sourceView(const AmbrelPrototypeModel& model, Timestamp at) {
    return AmbrelCardSources::View{
        .workItems = model.state().workItems,
        .snapshot = model.state().snapshot,
        .presentation = model.presentationState(),
        .presentedSuggestionIDs = [&model] { return model.presentedSuggestionIDs(); },
        .now = at,
    };
}

AmbrelCardSources::Sink sourceSink(AmbrelPrototypeModel& model) {
    return AmbrelCardSources::Sink{
        .trace =
            [&model](const std::string& source, const AmbrelSuggestion* card, Outcome outcome,
                     const std::string& reason) {
                model.appendRecommendationTrace(source, card, outcome, reason, true);
            },
        .record =
            [&model](const AmbrelSuggestion& card, const std::string& source, DeliveryState deliveryState,
                     std::optional<Timestamp> presentedAt) {
                model.upsertRecommendationRecord(card, source, deliveryState, presentedAt);
            },
        .schedule =
            [&model](const AmbrelSuggestion& card, const std::string& source, int priority,
                     std::optional<Uuid> sourceSnapshotSuggestionID,
                     std::optional<AmbrelSnapshotRecommendationContext> context) {
                model.scheduleRecommendation(card, source, priority, sourceSnapshotSuggestionID, std::move(context));
            },
        .scheduleBriefing = [&model](const std::vector<AmbrelSuggestion>& cards, const std::string& source,
                                     int priority) { model.scheduleReturnBriefing(cards, source, priority); },
    };
}

// Effective-usage samples go to the store in batches: the store saves them
// once a minute, so its thread need not wake for each one.
void writeUsageSamples(ActiveWorkStore& target, Scheduler& worker,
                       std::vector<AmbrelCardSources::UsageSample> samples) {
    if (samples.empty()) return;
    ActiveWorkStore* store = &target;
    worker.post([store, samples = std::move(samples)] {
        try {
            store->recordEffectiveUsage(samples);
        } catch (const std::exception&) {
            // The store's record keeps the samples; the next batch saves them.
        }
    });
}

}  // namespace

void AmbrelPrototypeModel::setRecommendationsEnabled(bool enabled) {
    d_->isRecommendationsEnabled_ = enabled;
    if (!enabled) {
        clearAutomaticRecommendations("recommendations_disabled", true);
        return;
    }
    if (!d_->requestedSurface_ && state_.snapshot) {
        const ActiveWorkSnapshot current = *state_.snapshot;
        scheduleSnapshotSuggestionIfNeeded(current, std::nullopt, "recommendations_enabled");
    }
}

// ---- the snapshot pipeline ----

void AmbrelPrototypeModel::scheduleSnapshotSuggestionIfNeeded(const ActiveWorkSnapshot& current,
                                                              const std::optional<ActiveWorkSnapshot>& previous,
                                                              const std::string& source) {
    if (d_->requestedSurface_ || !services_.runtime.allowsAutomaticContentWork()) return;
    AmbrelCardSources::offerSnapshotSuggestion(sourceView(*this, now()), sourceSink(*this), current, previous, source);
}

void AmbrelPrototypeModel::runRecommendationPass() {
    if (services_.runtime.allowsAutomaticContentWork() && state_.snapshot) {
        const ActiveWorkSnapshot current = *state_.snapshot;
        scheduleSnapshotSuggestionIfNeeded(current, std::nullopt, "periodic_opportunity");
    }
}

// ---- the session monitor ----

void AmbrelPrototypeModel::startSessionMonitoring() {
    const AmbrelRuntime& runtime = services_.runtime;
    if (!runtime.isEnabled() || runtime.isPreparingForTermination() || d_->sessionMonitor_ ||
        !services_.activityProbe) {
        return;
    }
    quenby::OwnerGuard::Token alive = d_->alive_;
    auto guarded = [alive](auto action) {
        return [alive, action = std::move(action)](auto... args) {
            if (quenby::OwnerGuard::alive(alive)) action(args...);
        };
    };
    WorkSessionMonitor::Callbacks callbacks;
    callbacks.onResume = guarded([this](double seconds) { handleSessionResume(seconds, now()); });
    callbacks.onActivitySample = guarded([this](Timestamp date) { recordUserActivitySample(date); });
    callbacks.onUsageSample =
        guarded([this](Timestamp date, std::optional<Timestamp> lastInput, bool available) {
            queueUsageSample(date, lastInput, available && services_.runtime.allowsAutomaticContentWork());
        });
    callbacks.onAvailabilityChanged = guarded([this](bool available) {
        const AmbrelRuntime& rt = services_.runtime;
        const bool receiptsAllowed = available && rt.isEnabled() && !rt.isPreparingForTermination() &&
                                     rt.authorizedAgentID().has_value();
        if (AmbrelCapsuleReceipts* receipts = services_.receipts;
            receipts && receipts->sessionAvailable() != receiptsAllowed) {
            receipts->setSessionAvailable(receiptsAllowed);
            if (!receiptsAllowed || !receipts->presentationAvailable()) receipts->cancel();
        }
        if (d_->windowSessionAvailabilityHandler_) d_->windowSessionAvailabilityHandler_(available);
    });
    callbacks.onReturnReadyChanged = guarded([this](bool ready) { setReturnPresentationReady(ready); });
    d_->sessionMonitor_ = std::make_unique<WorkSessionMonitor>(
        services_.main, *services_.activityProbe, [this] { return isDesktopAvailable(); }, std::move(callbacks),
        services_.center ? *services_.center : NotificationCenter::shared());
    d_->sessionMonitor_->start();
}

void AmbrelPrototypeModel::stopSessionMonitoring(bool notifyUnavailable) {
    if (!d_->sessionMonitor_) return;
    d_->sessionMonitor_->stop(notifyUnavailable);
    d_->sessionMonitor_.reset();
    flushUsageSamples();
}

void AmbrelPrototypeModel::queueUsageSample(Timestamp at, std::optional<Timestamp> lastInputAt, bool available) {
    writeUsageSamples(services_.store, *services_.storeWorker,
                      d_->sources_->queueUsageSample({at, lastInputAt, available},
                                                     ActiveWorkEffectiveUsageFile::saveIntervalSeconds));
}

void AmbrelPrototypeModel::flushUsageSamples() {
    writeUsageSamples(services_.store, *services_.storeWorker, d_->sources_->takeUsageSamples());
}

bool AmbrelPrototypeModel::isDesktopAvailable() const {
    return services_.isDesktopAvailable ? services_.isDesktopAvailable() : true;
}

// ---- returns after an absence ----

void AmbrelPrototypeModel::handleSessionResume(double inactiveDuration, Timestamp at) {
    const AmbrelRuntime& runtime = services_.runtime;
    if (!runtime.isEnabled() || runtime.isPreparingForTermination() || d_->requestedSurface_) return;
    d_->needsLaunchReturnCheck_ = false;
    if (!d_->sources_->admitsResume(at, resumeHandlingSpacing)) return;
    std::optional<Timestamp> lastActivity;
    if (presentationState().lastUserActivityAt) lastActivity = Timestamp(*presentationState().lastUserActivityAt);
    const bool newWorkday =
        WorkdayCyclePolicy::shouldStartNewWorkday(at, lastActivity, inactiveDuration, latestWorkdayStartAt(), "");
    if (newWorkday || inactiveDuration >= AmbrelTriggerPolicy::longResumeThreshold) {
        retirePendingReturnRecommendations();
        if ((state_.surface == Surface::suggestion || state_.surface == Surface::returnBriefing) &&
            !state_.isReminderActionSaving) {
            collapse(false);
        }
    }
    const auto seconds = static_cast<int64_t>(std::trunc(inactiveDuration));
    appendRecommendationTrace("session_resume", nullptr, Outcome::scheduled,
                              "desktop_return_" + std::to_string(seconds) + "s_items_" +
                                  std::to_string(state_.workItems.size()),
                              true);
    scheduleSessionSuggestion(inactiveDuration, newWorkday, at);
    recordUserActivitySample(at);
}

void AmbrelPrototypeModel::recordUserActivitySample(Timestamp date) {
    const AmbrelRuntime& runtime = services_.runtime;
    if (!runtime.isEnabled() || runtime.isPreparingForTermination()) return;
    if (date.secondsSince(now()) > activityFutureTolerance) return;
    // Compared as stored (whole seconds): an idle desktop repeats one input
    // time, which must not count as newer activity each time.
    const StoredDate activity(date);
    if (presentationState().lastUserActivityAt && !(*presentationState().lastUserActivityAt < activity)) return;
    // Each sample supersedes the one before, so only the latest stays staged.
    d_->writes_->stage(
        [activity](AmbrelPresentationState& s) {
            if (!s.lastUserActivityAt || *s.lastUserActivityAt < activity) s.lastUserActivityAt = activity;
        },
        AmbrelPresentationWriteChain::StagedKind::userActivity);
    if (d_->sources_->takesActivitySave(date, activityPersistenceInterval)) persistPresentationState(false);
}

void AmbrelPrototypeModel::retirePendingReturnRecommendations() {
    std::vector<PendingRecommendation> retired;
    std::erase_if(d_->queue_.entries(), [&](const PendingRecommendation& entry) {
        if (!entry.isReturnKind()) return false;
        retired.push_back(entry);
        return true;
    });
    for (const PendingRecommendation& entry : retired) {
        recordInvalidatedRecommendation(entry.card, entry.source, "superseded_return_session");
    }
    if (scheduledRecommendation() && scheduledRecommendation()->isReturnKind()) {
        const PendingRecommendation entry = *scheduledRecommendation();
        releaseScheduledRecommendation();
        recordInvalidatedRecommendation(entry.card, entry.source, "superseded_return_session");
    }
    state_.queuedRecommendationCount = d_->queue_.size();
    updateRecommendationNavigationState();
    emit changed();
}

void AmbrelPrototypeModel::scheduleSessionSuggestion(double inactiveDuration, bool isFirstSessionOfDay,
                                                     Timestamp at) {
    if (!services_.runtime.allowsAutomaticContentWork()) return;
    AmbrelCardSources::offerSessionCards(sourceView(*this, at), sourceSink(*this), inactiveDuration,
                                         isFirstSessionOfDay);
}

std::optional<double> AmbrelPrototypeModel::idleReading() const {
    if (!services_.activityProbe) return std::nullopt;
    return services_.activityProbe->secondsSinceLastInput();
}

void AmbrelPrototypeModel::scheduleLaunchWorkdaySuggestionIfNeeded(Timestamp at) {
    if (d_->requestedSurface_) return;
    std::optional<Timestamp> lastActivity;
    if (presentationState().lastUserActivityAt) lastActivity = Timestamp(*presentationState().lastUserActivityAt);
    const std::optional<double> absence = AmbrelCardSources::launchWorkdayAbsence(
        at, lastActivity, [this] { return idleReading(); }, latestWorkdayStartAt(), maximumIdleReading);
    if (absence) scheduleSessionSuggestion(*absence, true, at);
}

std::optional<Timestamp> AmbrelPrototypeModel::latestWorkdayStartAt() const {
    return AmbrelCardSources::latestWorkdayStartAt(presentationState().recommendationRecords);
}

// ---- handing candidates to delivery ----

void AmbrelPrototypeModel::scheduleRecommendation(const AmbrelSuggestion& card, const std::string& source,
                                                  int priority, std::optional<Uuid> sourceSnapshotSuggestionID,
                                                  std::optional<SnapshotRecommendationContext> snapshotTriggerContext) {
    const Timestamp at = now();
    const bool alreadyPresented = presentedSuggestionIDs().contains(card.id);
    if (!alreadyPresented && AmbrelRecommendationDeduplicationPolicy::repeatCause(
                                 card, state_.workItems, presentationState().recommendationRecords, at) ==
                                 AmbrelRecommendationRepeatCause::duplicate) {
        appendRecommendationTrace(source, &card, Outcome::suppressed, "semantically_already_presented", true);
        return;
    }
    std::optional<Timestamp> presentedAt;
    if (presentationState().lastPresentedSuggestionID == card.id && presentationState().lastPresentedAt) {
        presentedAt = Timestamp(*presentationState().lastPresentedAt);
    }
    upsertRecommendationRecord(card, source, alreadyPresented ? DeliveryState::presented : DeliveryState::saved,
                               presentedAt);
    if (alreadyPresented) {
        appendRecommendationTrace(source, &card, Outcome::suppressed, "already_presented", true);
        return;
    }
    const bool cardVisible = state_.surface == Surface::suggestion || state_.surface == Surface::returnBriefing;
    if ((scheduledRecommendation() && scheduledRecommendation()->id() == card.id) || d_->queue_.contains(card.id) ||
        (cardVisible && state_.suggestion && state_.suggestion->id == card.id)) {
        return;
    }
    if (auto reason = proactiveDenial(card, at)) {
        d_->returnBriefingCardsByLeadID_.erase(card.id);
        appendRecommendationTrace(source, &card, Outcome::suppressed, *reason, true);
        return;
    }
    PendingRecommendation entry;
    entry.card = card;
    entry.source = source;
    entry.priority = priority;
    entry.sourceSnapshotSuggestionID = sourceSnapshotSuggestionID;
    entry.enqueuedAt = at;
    for (const ActiveWorkItem* item : relatedWorkItems(card, state_.workItems)) entry.originalItems.push_back(*item);
    entry.snapshotTriggerContext = std::move(snapshotTriggerContext);
    if (!d_->isRecommendationsEnabled_) {
        appendRecommendationTrace(source, &card, Outcome::suppressed, "recommendations_disabled", true);
        return;
    }
    if (cardVisible) {
        enqueueRecommendation(std::move(entry), "queued_behind_visible_recommendation");
        return;
    }
    if (!scheduledRecommendation()) {
        beginRecommendation(std::move(entry), true);
        return;
    }
    const PendingRecommendation& waiting = *scheduledRecommendation();
    bool takesOver;
    if (d_->queue_.returnKindsFirst() && waiting.isReturnKind() != entry.isReturnKind()) {
        takesOver = entry.isReturnKind();
    } else {
        takesOver = waiting.priority < priority;
    }
    if (takesOver) {
        // The displaced card leaves the slot before it is queued, so it is queued and traced.
        requeueScheduledRecommendation("queued_after_higher_priority_arrived");
        beginRecommendation(std::move(entry), true);
    } else {
        enqueueRecommendation(std::move(entry), "queued_behind_pending_recommendation");
    }
}

void AmbrelPrototypeModel::scheduleReturnBriefing(const std::vector<AmbrelSuggestion>& cards,
                                                  const std::string& source, int priority) {
    const std::set<Uuid> presented = presentedSuggestionIDs();
    const Timestamp at = now();
    std::vector<AmbrelSuggestion> kept;
    for (const AmbrelSuggestion& card : cards) {
        if (presented.contains(card.id)) continue;
        if (AmbrelRecommendationDeduplicationPolicy::repeatCause(card, state_.workItems,
                                                                 presentationState().recommendationRecords, at) ==
            AmbrelRecommendationRepeatCause::duplicate) {
            appendRecommendationTrace(source, &card, Outcome::suppressed, "same_workstream_recently_presented", true);
            continue;
        }
        kept.push_back(card);
    }
    if (kept.empty()) return;
    if (kept.size() >= 2) {
        d_->returnBriefingCardsByLeadID_[kept.front().id] = kept;
        for (size_t i = 1; i < kept.size(); ++i) {
            upsertRecommendationRecord(kept[i], source, DeliveryState::saved, std::nullopt);
        }
    }
    scheduleRecommendation(kept.front(), source, priority, std::nullopt, std::nullopt);
}

void AmbrelPrototypeModel::clearAutomaticRecommendations(const std::string& reason, bool includingManualSurface) {
    std::vector<PendingRecommendation> dropped = d_->queue_.entries();
    if (scheduledRecommendation()) dropped.push_back(*scheduledRecommendation());
    for (const PendingRecommendation& entry : dropped) {
        recordInvalidatedRecommendation(entry.card, entry.source, reason);
    }
    releaseScheduledRecommendation();
    d_->queue_.clear();
    state_.queuedRecommendationCount = 0;
    d_->navigationCards_.clear();
    d_->navigationIndex_ = -1;
    d_->returnBriefingCardsByLeadID_.clear();
    d_->surfaces_.pendingReturnPresentation.reset();
    state_.returnBriefingCards.clear();
    state_.selectedReturnBriefingID.reset();
    updateRecommendationNavigationState();
    if (state_.surface == Surface::returnBriefing ||
        (state_.surface == Surface::suggestion &&
         (d_->surfaces_.currentSuggestionIsProactive || includingManualSurface))) {
        collapse(false);
    }
    emit changed();
}

void AmbrelPrototypeModel::presentRequestedSuggestionIfNeeded() {
    if (d_->requestedSurface_ != "suggestion" || !state_.suggestion || state_.surface != Surface::capsule) return;
    const AmbrelSuggestion card = *state_.suggestion;
    present(card, false, "manual_preview", "safe_moment_reached", true);
}

}  // namespace ambrel

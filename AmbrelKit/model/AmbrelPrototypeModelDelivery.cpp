// The panel model's delivery: the gate, the slot with its wait task, the
// queue, the validity check of waiting cards and the promotion of the next
// one.

#include <algorithm>

#include "AmbrelKit/model/AmbrelDeliveryPass.h"
#include "AmbrelKit/model/AmbrelDeliverySlot.h"
#include "AmbrelKit/model/AmbrelPrototypeModel.h"
#include "AmbrelKit/model/AmbrelPrototypeModelPrivate.h"
#include "AmbrelKit/model/AmbrelWaitingCardCheck.h"
#include "QuenbyCore/activework/ActiveWorkDispositionPolicy.h"
#include "QuenbyCore/delivery/SingleReminderDeliveryPolicy.h"
#include "QuenbyCore/recommendations/AmbrelRecommendationDeduplicationPolicy.h"
#include "QuenbyCore/recommendations/SnapshotSuggestionTriggerPolicy.h"

namespace ambrel {

using namespace quenby;

const std::optional<AmbrelPendingRecommendation>& AmbrelPrototypeModel::scheduledRecommendation() const {
    return d_->slot_->entry();
}

bool AmbrelPrototypeModel::isReturnReminder(const AmbrelSuggestion& card) {
    return ProactiveDeliveryGate::isReturnKind(card.kind);
}

std::optional<AmbrelSuggestion> AmbrelPrototypeModel::snapshotSuggestion() const {
    if (!state_.snapshot) return std::nullopt;
    return state_.snapshot->suggestion;
}

ProactiveDeliveryContext AmbrelPrototypeModel::deliveryContext(const std::optional<AmbrelSuggestion>& current) const {
    const AmbrelRuntime& runtime = services_.runtime;
    std::optional<Timestamp> lastPresentedAt;
    if (presentationState().lastPresentedAt) lastPresentedAt = Timestamp(*presentationState().lastPresentedAt);
    return ProactiveDeliveryContext{
        .runtime = {runtime.isEnabled(), runtime.allowsAutomaticWork(), runtime.authorizedAgentID()},
        .currentSuggestion = current,
        .workItems = state_.workItems,
        .sessionMonitor = d_->sessionMonitor_.get(),
        .lastPresentedAt = lastPresentedAt,
        .lastSurfaceExitAt = d_->surfaces_.lastExitAt,
        .connectorContextIsCurrent = services_.connectorContextIsCurrent,
    };
}

std::optional<std::string> AmbrelPrototypeModel::proactiveDenial(const AmbrelSuggestion& card, Timestamp at) const {
    const std::optional<AmbrelSuggestion> current = snapshotSuggestion();
    return ProactiveDeliveryGate::denial(card, at, deliveryContext(current));
}

bool AmbrelPrototypeModel::isReturnReady(Timestamp at) const {
    return services_.runtime.allowsAutomaticContentWork() && d_->isRecommendationsEnabled_ && d_->sessionMonitor_ &&
           d_->sessionMonitor_->isReadyForReturn(at);
}

void AmbrelPrototypeModel::enqueueRecommendation(PendingRecommendation entry, const std::string& reason) {
    if (!services_.runtime.allowsAutomaticContentWork()) return;
    const Uuid id = entry.id();
    if (!d_->queue_.returnKindsFirst() && !entry.isReturnKind() && scheduledRecommendation() &&
        scheduledRecommendation()->id() == id) {
        return;
    }
    if (d_->queue_.contains(id)) return;
    if ((state_.surface == Surface::suggestion || state_.surface == Surface::returnBriefing) && state_.suggestion &&
        state_.suggestion->id == id) {
        return;
    }
    const AmbrelSuggestion card = entry.card;
    const std::string source = entry.source;
    d_->queue_.insert(std::move(entry));
    appendRecommendationTrace(source, &card, AmbrelRecommendationTraceOutcome::scheduled, reason, true);
    upsertRecommendationRecord(card, source, AmbrelRecommendationDeliveryState::queued, std::nullopt);
    state_.queuedRecommendationCount = d_->queue_.size();
    updateRecommendationNavigationState();
    emit changed();
}

void AmbrelPrototypeModel::beginRecommendation(PendingRecommendation entry, bool showsGreeting) {
    if (!services_.runtime.allowsAutomaticContentWork()) return;
    if (entry.isReturnKind() && !isReturnReady(now())) {
        enqueueRecommendation(std::move(entry), "return_waiting_for_desktop");
        return;
    }
    const std::shared_ptr<AmbrelDeliveryWait> task = d_->slot_->occupy(entry, showsGreeting);
    const char* reason = state_.surface == Surface::workRadar ? "delayed_while_work_radar_open"
                         : entry.isReturnKind()               ? "ready_to_present"
                                                              : "awaiting_delivery_check";
    appendRecommendationTrace(entry.source, &entry.card, AmbrelRecommendationTraceOutcome::scheduled, reason, true);
    d_->slot_->wake(task, 0);
}

void AmbrelPrototypeModel::runWaitPass(const std::shared_ptr<AmbrelDeliveryWait>& task) {
    const PendingRecommendation& entry = task->entry;
    const Uuid token = task->token;
    const Timestamp at = now();
    AmbrelDeliveryPass::Input input{
        .ownsSlot = d_->slot_->isOwnedBy(token),
        .allowsContentWork = services_.runtime.allowsAutomaticContentWork(),
        .recommendationsEnabled = d_->isRecommendationsEnabled_,
        .isReturnKind = entry.isReturnKind(),
        .surface = state_.surface,
        .isReturnReady = [&] { return isReturnReady(at); },
        .invalidation = [&](bool recheck) { return pendingInvalidationReason(entry, at, recheck); },
        .waitReason = [&]() -> std::optional<std::string> {
            std::optional<SingleReminderDeliveryPolicy::Activity> activity;
            if (d_->sessionMonitor_) activity = d_->sessionMonitor_->deliveryActivity(at);
            std::optional<Timestamp> lastPresentedAt;
            if (presentationState().lastPresentedAt) lastPresentedAt = Timestamp(*presentationState().lastPresentedAt);
            auto wait =
                SingleReminderDeliveryPolicy::waitReason(activity, lastPresentedAt, d_->surfaces_.lastExitAt, at);
            if (!wait) return std::nullopt;
            return std::string(rawValue(*wait));
        },
    };
    const AmbrelDeliveryPass::Decision decision = AmbrelDeliveryPass::decide(input, task->tracedWaitReasons);
    using Action = AmbrelDeliveryPass::Action;
    switch (decision.action) {
        case Action::stop: return endWait(token);
        case Action::suppress:
            appendRecommendationTrace(entry.source, &entry.card, AmbrelRecommendationTraceOutcome::suppressed,
                                      decision.reason, true);
            return endWait(token);
        case Action::queueForDesktop: {
            // The slot is given up first, so the entry is queued rather than found in it.
            PendingRecommendation waiting = entry;
            endWait(token);
            enqueueRecommendation(std::move(waiting), decision.reason);
            return;
        }
        case Action::invalidate:
            recordInvalidatedRecommendation(entry.card, entry.source, decision.reason);
            return endWait(token);
        case Action::requeue: return requeueScheduledRecommendation(decision.reason);
        case Action::recheck: return d_->slot_->wake(task, decision.after);
        case Action::wait:
            if (decision.tracesWait) {
                appendRecommendationTrace(entry.source, &entry.card, AmbrelRecommendationTraceOutcome::scheduled,
                                          decision.reason, true);
                upsertRecommendationRecord(entry.card, entry.source, AmbrelRecommendationDeliveryState::queued,
                                           std::nullopt);
            }
            return d_->slot_->wake(task, decision.after);
        case Action::deliver: break;
    }
    // The slot is released first, so the presentation's surface decides
    // whether the next card is promoted.
    const PendingRecommendation delivered = entry;
    const bool showsGreeting = task->showsGreeting;
    std::optional<std::vector<AmbrelSuggestion>> briefing;
    if (auto it = d_->returnBriefingCardsByLeadID_.find(delivered.id()); it != d_->returnBriefingCardsByLeadID_.end()) {
        briefing = std::move(it->second);
        d_->returnBriefingCardsByLeadID_.erase(it);
    }
    if (briefing) {
        presentReturnBriefing(*briefing, delivered.source);
    } else {
        present(delivered.card, true, delivered.source, decision.reason, showsGreeting);
    }
    endWait(token);
}

void AmbrelPrototypeModel::endWait(const Uuid& token) {
    if (!d_->slot_->isOwnedBy(token)) return;
    d_->slot_->release();
    if (AmbrelDeliveryPass::promotesAfterRelease(state_.surface))
        promoteNextQueuedRecommendation(promotionAfterRelease);
    emit changed();
}

void AmbrelPrototypeModel::releaseScheduledRecommendation() { d_->slot_->release(); }

void AmbrelPrototypeModel::requeueScheduledRecommendation(const std::string& reason) {
    if (std::optional<PendingRecommendation> entry = d_->slot_->take())
        enqueueRecommendation(std::move(*entry), reason);
}

std::optional<std::string> AmbrelPrototypeModel::pendingInvalidationReason(const PendingRecommendation& entry,
                                                                           Timestamp at,
                                                                           bool recheckEligibility) const {
    const AmbrelWaitingCardCheck::View view{
        .workItems = state_.workItems,
        .snapshot = state_.snapshot,
        .presentation = presentationState(),
        .briefings = d_->returnBriefingCardsByLeadID_,
        .proactiveDenial = [this, at](const AmbrelSuggestion& card) { return proactiveDenial(card, at); },
        .currentBriefingCards = [this](const std::vector<AmbrelSuggestion>& cards) {
            return currentReturnBriefingCards(cards);
        },
        .presentedSuggestionIDs = [this] { return presentedSuggestionIDs(); },
        .now = at,
    };
    return AmbrelWaitingCardCheck::invalidationReason(view, entry, recheckEligibility);
}

std::optional<AmbrelPrototypeModel::PendingRecommendation> AmbrelPrototypeModel::dequeueRecommendation() {
    while (auto entry = d_->queue_.popFront()) {
        state_.queuedRecommendationCount = d_->queue_.size();
        updateRecommendationNavigationState();
        emit changed();
        if (auto reason = pendingInvalidationReason(*entry, now(), true)) {
            recordInvalidatedRecommendation(entry->card, entry->source, *reason);
            continue;
        }
        return entry;
    }
    return std::nullopt;
}

void AmbrelPrototypeModel::promoteNextQueuedRecommendation(double after) {
    quenby::OwnerGuard::Token alive = d_->alive_;
    services_.main.postAfter(
        after,
        [this, alive] {
            if (!quenby::OwnerGuard::alive(alive)) return;
            std::optional<bool> frontIsReturnKind;
            if (!d_->queue_.empty()) frontIsReturnKind = d_->queue_.entries().front().isReturnKind();
            if (!AmbrelDeliveryPass::mayPromote(state_.surface, d_->slot_->isOccupied(), frontIsReturnKind,
                                                [this] { return isReturnReady(now()); })) {
                return;
            }
            if (auto entry = dequeueRecommendation()) beginRecommendation(std::move(*entry), false);
        },
        TimerClock::wall);
}

}  // namespace ambrel

// The panel model's surfaces: switching between them, the pointer, the
// retreat timers and stepping through the delivered cards.

#include <algorithm>
#include <cmath>

#include "AmbrelKit/model/AmbrelPrototypeModel.h"
#include "AmbrelKit/model/AmbrelPrototypeModelPrivate.h"
#include "AmbrelKit/model/AmbrelSurfaceTimers.h"
#include "QuenbyCore/recommendations/AmbrelRecommendationDeduplicationPolicy.h"
#include "QuenbyCore/recommendations/ProactiveReminderPolicy.h"

namespace ambrel {

using namespace quenby;

void AmbrelPrototypeModel::setSurface(Surface surface) {
    const Surface old = state_.surface;
    if (old == surface) return;
    ++d_->surfaces_.revision;
    if (services_.receipts && services_.receipts->presentationAvailable()) {
        services_.receipts->setPresentationAvailable(false);
        services_.receipts->cancel();
    }
    if (d_->surfaces_.leave(old, surface, now())) d_->timers_->suggestionRetreat.cancel();
    state_.surface = surface;
}

bool AmbrelPrototypeModel::isSessionReturnSurface() const {
    if (state_.surface == Surface::returnBriefing) return true;
    return state_.surface == Surface::suggestion && state_.suggestion && isReturnReminder(*state_.suggestion);
}

bool AmbrelPrototypeModel::suppressesNextSurfaceTap() const { return d_->timers_->suppressesTap(); }

bool AmbrelPrototypeModel::isSuggestionRetreatArmed() const { return d_->timers_->suggestionRetreat.isArmed(); }

void AmbrelPrototypeModel::collapse() {
    collapse(state_.surface != Surface::suggestion && state_.surface != Surface::returnBriefing);
}

void AmbrelPrototypeModel::collapse(bool promoteQueuedRecommendation) {
    const bool wasBriefing = state_.surface == Surface::returnBriefing;
    d_->timers_->cancelAll();
    d_->surfaces_.clearPointer();
    state_.selectedReturnBriefingID.reset();
    state_.isCompletedArchiveExpanded = false;
    setSurface(Surface::capsule);
    emit changed();
    if (promoteQueuedRecommendation && !wasBriefing) promoteNextQueuedRecommendation(promotionAfterRelease);
}

void AmbrelPrototypeModel::collapseWorkRadarAutomatically() {
    if (state_.surface == Surface::workRadar) collapse(false);
}

void AmbrelPrototypeModel::showWorkRadar() {
    d_->radarHeldKeys_.clear();
    for (const ActiveWorkItem& item : state_.workItems) d_->radarHeldKeys_.insert(item.stableKey);
    if (d_->timers_->suppressesTap()) return;
    const bool completedReceipt = services_.receipts && services_.receipts->currentFieldEventKind() ==
                                                            std::optional(AmbrelFieldEventKind::completed);
    d_->timers_->cancelAll();
    d_->surfaces_.hoveredReturnBriefingID.reset();
    state_.selectedReturnBriefingID.reset();
    state_.isCompletedArchiveExpanded = completedReceipt;
    setSurface(Surface::workRadar);
    emit changed();
}

void AmbrelPrototypeModel::resizeWorkRadar(double heightDelta, bool ended) {
    if (state_.surface != Surface::workRadar || !d_->windowResizeHandler_) return;
    d_->windowResizeHandler_(heightDelta, ended);
}

void AmbrelPrototypeModel::dragWindow(double dx, double dy) {
    if (std::abs(dx) + std::abs(dy) < minimumDragDistance) return;
    if (services_.receipts && services_.receipts->presentationAvailable()) {
        services_.receipts->setPresentationAvailable(false);
        services_.receipts->cancel();
    }
    d_->timers_->dragMoved();
    if (d_->windowDragHandler_) d_->windowDragHandler_(dx, dy, false);
}

void AmbrelPrototypeModel::endWindowDrag() {
    if (d_->windowDragHandler_) d_->windowDragHandler_(0, 0, true);
    // The tap that ends a drag must not open the radar.
    d_->timers_->dragEnded(dragTapSuppression);
}

void AmbrelPrototypeModel::setSuggestionHovering(bool hovering) {
    if (state_.surface != Surface::suggestion) return;
    d_->surfaces_.isSuggestionHovering = hovering;
    if (!hovering) {
        d_->timers_->greetingHoverAdvance.cancel();
        if (state_.suggestionPresentationPhase == SuggestionPresentationPhase::content && state_.suggestion &&
            !d_->surfaces_.isSuggestionContextOpen) {
            scheduleSuggestionRetreat(state_.suggestion->id, suggestionRetreatAfterExit);
        }
        return;
    }
    d_->timers_->suggestionRetreat.cancel();
    if (state_.suggestionPresentationPhase == SuggestionPresentationPhase::greeting && state_.suggestion) {
        d_->timers_->greetingHoverAdvance.arm(greetingHoverAdvance, [this, id = state_.suggestion->id] {
            if (d_->surfaces_.isSuggestionHovering) transitionSuggestionToContent(id, false);
        });
    }
}

void AmbrelPrototypeModel::transitionSuggestionToContent(const Uuid& cardID, bool automatic) {
    if (d_->surfaces_.currentSuggestionIsProactive && !services_.runtime.allowsAutomaticContentWork()) {
        collapse(false);
        return;
    }
    if (state_.surface != Surface::suggestion || !state_.suggestion || state_.suggestion->id != cardID ||
        state_.suggestionPresentationPhase != SuggestionPresentationPhase::greeting) {
        return;
    }
    if (automatic && d_->surfaces_.currentSuggestionIsProactive && !isReturnReminder(*state_.suggestion)) {
        const Timestamp at = now();
        const AmbrelSuggestion card = *state_.suggestion;
        std::optional<std::string> reason =
            ProactiveReminderPolicy::denialReason(card, snapshotSuggestion(), state_.workItems, at);
        if (!reason && d_->sessionMonitor_) reason = d_->sessionMonitor_->proactiveDenial(card.proactivePermit, at);
        if (reason) {
            appendRecommendationTrace("greeting_recheck", &card, AmbrelRecommendationTraceOutcome::suppressed,
                                      *reason, true);
            collapse(false);
            return;
        }
    }
    d_->timers_->greetingTransition.cancel();
    d_->timers_->greetingHoverAdvance.cancel();
    state_.suggestionPresentationPhase = SuggestionPresentationPhase::content;
    if (!d_->surfaces_.isSuggestionHovering && !d_->surfaces_.isSuggestionContextOpen)
        scheduleSuggestionRetreat(cardID, suggestionRetreatAfterContent);
    emit changed();
}

void AmbrelPrototypeModel::scheduleSuggestionRetreat(const Uuid& cardID, double delay) {
    d_->timers_->suggestionRetreat.arm(delay, [this, cardID] {
        if (state_.surface != Surface::suggestion || !state_.suggestion || state_.suggestion->id != cardID ||
            d_->surfaces_.isSuggestionHovering || state_.isReminderActionSaving ||
            d_->surfaces_.isSuggestionContextOpen) {
            return;
        }
        state_.selectedReturnBriefingID.reset();
        setSurface(Surface::capsule);
        emit changed();
        if (state_.reminderActionSuggestionID != cardID) promoteNextQueuedRecommendation(promotionAfterRetreat);
    });
}

void AmbrelPrototypeModel::scheduleReturnBriefingRetreat(double delay) {
    d_->timers_->suggestionRetreat.cancel();
    d_->surfaces_.returnBriefingDwell.remaining = std::max(0.0, delay);
    d_->surfaces_.returnBriefingDwell.startedAt.reset();
    const Timestamp at = now();
    if (!d_->surfaces_.returnBriefingIsVisible || !isReturnReady(at)) return;
    d_->surfaces_.returnBriefingDwell.startedAt = at;
    d_->timers_->suggestionRetreat.arm(d_->surfaces_.returnBriefingDwell.remaining, [this] {
        if (state_.surface != Surface::returnBriefing || !d_->surfaces_.returnBriefingIsVisible ||
            !isReturnReady(now()) || d_->surfaces_.isReturnBriefingListHovering ||
            d_->surfaces_.isReturnBriefingFocusHovering || state_.isReminderActionSaving ||
            d_->surfaces_.isSuggestionContextOpen) {
            return;
        }
        appendRecommendationTrace("session_visibility", nullptr, AmbrelRecommendationTraceOutcome::scheduled,
                                  "return_visible_dwell_elapsed", true);
        state_.selectedReturnBriefingID.reset();
        setSurface(Surface::capsule);
        emit changed();
    });
}

void AmbrelPrototypeModel::pauseReturnBriefingDwell() { d_->surfaces_.returnBriefingDwell.pause(now()); }

void AmbrelPrototypeModel::setReturnBriefingListHovering(bool hovering) {
    if (state_.surface != Surface::returnBriefing) return;
    d_->surfaces_.isReturnBriefingListHovering = hovering;
    if (hovering) {
        pauseReturnBriefingDwell();
        d_->timers_->suggestionRetreat.cancel();
    } else if (!d_->surfaces_.isReturnBriefingFocusHovering) {
        scheduleReturnBriefingRetreat(briefingRetreatAfterExit);
    }
}

void AmbrelPrototypeModel::setReturnBriefingFocusHovering(bool hovering) {
    if (state_.surface != Surface::returnBriefing) return;
    d_->surfaces_.isReturnBriefingFocusHovering = hovering;
    if (hovering) {
        d_->timers_->briefingDismiss.cancel();
        pauseReturnBriefingDwell();
        d_->timers_->suggestionRetreat.cancel();
        return;
    }
    d_->timers_->briefingDismiss.arm(briefingPreviewDismissDelay, [this] {
        if (state_.surface == Surface::returnBriefing && state_.selectedReturnBriefingID &&
            !d_->surfaces_.isReturnBriefingFocusHovering) {
            hideReturnBriefingPreview();
        }
    });
    if (!d_->surfaces_.isReturnBriefingListHovering) scheduleReturnBriefingRetreat(briefingRetreatAfterExit);
}

void AmbrelPrototypeModel::setReturnBriefingTitleHovering(const Uuid& cardID, bool hovering) {
    if (state_.surface != Surface::returnBriefing) return;
    if (hovering) {
        d_->surfaces_.hoveredReturnBriefingID = cardID;
        const double delay = state_.selectedReturnBriefingID ? briefingPreviewSwitchDelay : briefingPreviewDelay;
        d_->timers_->briefingPreview.arm(delay, [this, cardID] {
            if (state_.surface == Surface::returnBriefing && d_->surfaces_.hoveredReturnBriefingID == cardID) {
                showReturnBriefingPreview(cardID);
            }
        });
    } else if (d_->surfaces_.hoveredReturnBriefingID == cardID) {
        d_->surfaces_.hoveredReturnBriefingID.reset();
        d_->timers_->briefingPreview.cancel();
    }
}

void AmbrelPrototypeModel::showReturnBriefingPreview(const Uuid& cardID) {
    if (state_.isReminderActionSaving || state_.surface != Surface::returnBriefing) return;
    auto card = std::ranges::find_if(state_.returnBriefingCards, [&](const auto& c) { return c.id == cardID; });
    if (card == state_.returnBriefingCards.end()) return;
    d_->timers_->briefingPreview.cancel();
    d_->timers_->briefingDismiss.cancel();
    state_.selectedReturnBriefingID = cardID;
    state_.suggestion = *card;
    d_->surfaces_.isSuggestionContextOpen = false;
    pauseReturnBriefingDwell();
    d_->timers_->suggestionRetreat.cancel();
    emit changed();
}

void AmbrelPrototypeModel::hideReturnBriefingPreview() {
    if (state_.isReminderActionSaving || state_.surface != Surface::returnBriefing ||
        !state_.selectedReturnBriefingID) {
        return;
    }
    d_->timers_->briefingDismiss.cancel();
    state_.selectedReturnBriefingID.reset();
    if (state_.returnBriefingCards.empty()) {
        state_.suggestion.reset();
        setSurface(Surface::capsule);
    } else {
        state_.suggestion = state_.returnBriefingCards.front();
    }
    d_->surfaces_.isSuggestionContextOpen = false;
    if (!d_->surfaces_.isReturnBriefingListHovering && !d_->surfaces_.isReturnBriefingFocusHovering) {
        scheduleReturnBriefingRetreat(briefingRetreatAfterExit);
    }
    emit changed();
}

void AmbrelPrototypeModel::markSuggestionContextOpened(const Uuid& cardID) {
    // A late answer belongs to the card that asked: another card presented
    // meanwhile keeps its own retreat.
    const bool asked =
        (state_.surface == Surface::suggestion && state_.suggestion && state_.suggestion->id == cardID) ||
        (state_.surface == Surface::returnBriefing &&
         std::ranges::any_of(state_.returnBriefingCards, [&](const AmbrelSuggestion& c) { return c.id == cardID; }));
    if (!asked) return;
    d_->surfaces_.isSuggestionContextOpen = true;
    d_->timers_->suggestionRetreat.cancel();
}

std::vector<AmbrelSuggestion> AmbrelPrototypeModel::currentReturnBriefingCards(
    const std::vector<AmbrelSuggestion>& cards) const {
    std::set<Uuid> current;
    for (const ActiveWorkItem& item : state_.workItems) current.insert(item.id);
    const std::set<Uuid> presented = presentedSuggestionIDs();
    const Timestamp at = now();
    std::vector<AmbrelSuggestion> kept;
    for (const AmbrelSuggestion& card : cards) {
        if (card.relatedWorkItemIDs.empty()) continue;
        if (!std::ranges::all_of(card.relatedWorkItemIDs, [&](const Uuid& id) { return current.contains(id); }))
            continue;
        if (presented.contains(card.id)) continue;
        if (AmbrelRecommendationDeduplicationPolicy::repeatCause(card, state_.workItems,
                                                                 presentationState().recommendationRecords, at) ==
            AmbrelRecommendationRepeatCause::duplicate) {
            continue;
        }
        kept.push_back(card);
    }
    return kept;
}

// ---- the stack of delivered cards ----

void AmbrelPrototypeModel::registerRecommendationForNavigation(const AmbrelSuggestion& card, bool startsNewStack) {
    if (startsNewStack) {
        d_->navigationCards_ = {card};
        d_->navigationIndex_ = 0;
    } else if (auto it = std::ranges::find_if(d_->navigationCards_, [&](const auto& c) { return c.id == card.id; });
               it != d_->navigationCards_.end()) {
        d_->navigationIndex_ = static_cast<int>(it - d_->navigationCards_.begin());
    } else {
        d_->navigationCards_.push_back(card);
        d_->navigationIndex_ = static_cast<int>(d_->navigationCards_.size()) - 1;
    }
    updateRecommendationNavigationState();
}

void AmbrelPrototypeModel::updateRecommendationNavigationState() {
    state_.recommendationNavigationPosition = d_->navigationIndex_ < 0 ? 0 : d_->navigationIndex_ + 1;
    state_.recommendationNavigationTotal = static_cast<int>(d_->navigationCards_.size()) + d_->queue_.size();
}

bool AmbrelPrototypeModel::canNavigateToNextRecommendation() const {
    if (state_.surface != Surface::suggestion) return false;
    return d_->navigationIndex_ + 1 < static_cast<int>(d_->navigationCards_.size()) || !d_->queue_.empty();
}

void AmbrelPrototypeModel::showNavigationCard(int index) {
    if (index < 0 || index >= static_cast<int>(d_->navigationCards_.size())) return;
    d_->timers_->suggestionRetreat.cancel();
    d_->timers_->greetingTransition.cancel();
    d_->timers_->greetingHoverAdvance.cancel();
    d_->surfaces_.isSuggestionHovering = false;
    d_->navigationIndex_ = index;
    updateRecommendationNavigationState();
    const AmbrelSuggestion card = d_->navigationCards_[static_cast<size_t>(index)];
    present(card, false, "recommendation_stack_navigation", "browsed_existing_recommendation", false);
}

void AmbrelPrototypeModel::showPreviousRecommendation() {
    if (state_.isReminderActionSaving || state_.surface != Surface::suggestion || d_->navigationIndex_ <= 0) return;
    showNavigationCard(d_->navigationIndex_ - 1);
}

bool AmbrelPrototypeModel::advanceRecommendationStack(const std::string& presentationReason) {
    if (!d_->isRecommendationsEnabled_) return false;
    if (d_->navigationIndex_ + 1 < static_cast<int>(d_->navigationCards_.size())) {
        showNavigationCard(d_->navigationIndex_ + 1);
        return true;
    }
    std::optional<PendingRecommendation> next = dequeueRecommendation();
    if (!next) {
        emit changed();
        return false;
    }
    if (isReturnReminder(next->card)) {
        collapse(false);
        beginRecommendation(std::move(*next), false);
    } else {
        present(next->card, true, next->source, presentationReason, false);
    }
    return true;
}

}  // namespace ambrel

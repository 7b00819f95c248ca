// The panel model's surfaces: switching between them, the pointer, the
// retreat timers and stepping through the delivered cards.

#include <algorithm>
#include <cmath>

#include "AmbrelKit/model/AmbrelPrototypeModel.h"
#include "AmbrelKit/model/AmbrelSurfaceTimers.h"
#include "QuenbyCore/recommendations/AmbrelRecommendationDeduplicationPolicy.h"
#include "QuenbyCore/recommendations/ProactiveReminderPolicy.h"

namespace ambrel {

using namespace quenby;

void AmbrelPrototypeModel::setSurface(Surface surface) {
    const Surface old = state_.surface;
    if (old == surface) return;
    ++presentationRevision_;
    if (services_.receipts && services_.receipts->presentationAvailable()) {
        services_.receipts->setPresentationAvailable(false);
        services_.receipts->cancel();
    }
    if (surface == Surface::capsule) lastSurfaceExitAt_ = now();
    if (old == Surface::returnBriefing) {
        pendingReturnPresentation_.reset();
        returnBriefingIsVisible_ = false;
        returnBriefingDwell_ = ReturnBriefingDwellClock{};
        timers_->suggestionRetreat.cancel();
    }
    state_.surface = surface;
}

bool AmbrelPrototypeModel::isSessionReturnSurface() const {
    if (state_.surface == Surface::returnBriefing) return true;
    return state_.surface == Surface::suggestion && state_.suggestion && isReturnReminder(*state_.suggestion);
}

bool AmbrelPrototypeModel::suppressesNextSurfaceTap() const { return timers_->suppressesTap(); }

bool AmbrelPrototypeModel::isSuggestionRetreatArmed() const { return timers_->suggestionRetreat.isArmed(); }

void AmbrelPrototypeModel::collapse() {
    collapse(state_.surface != Surface::suggestion && state_.surface != Surface::returnBriefing);
}

void AmbrelPrototypeModel::collapse(bool promoteQueuedRecommendation) {
    const bool wasBriefing = state_.surface == Surface::returnBriefing;
    timers_->cancelAll();
    hoveredReturnBriefingID_.reset();
    state_.selectedReturnBriefingID.reset();
    isReturnBriefingListHovering_ = false;
    isReturnBriefingFocusHovering_ = false;
    isSuggestionHovering_ = false;
    isSuggestionContextOpen_ = false;
    state_.isCompletedArchiveExpanded = false;
    setSurface(Surface::capsule);
    emit changed();
    if (promoteQueuedRecommendation && !wasBriefing) promoteNextQueuedRecommendation(promotionAfterRelease);
}

void AmbrelPrototypeModel::collapseWorkRadarAutomatically() {
    if (state_.surface == Surface::workRadar) collapse(false);
}

void AmbrelPrototypeModel::showWorkRadar() {
    radarHeldKeys_.clear();
    for (const ActiveWorkItem& item : state_.workItems) radarHeldKeys_.insert(item.stableKey);
    if (timers_->suppressesTap()) return;
    const bool completedReceipt = services_.receipts && services_.receipts->currentFieldEventKind() ==
                                                            std::optional(AmbrelFieldEventKind::completed);
    timers_->cancelAll();
    hoveredReturnBriefingID_.reset();
    state_.selectedReturnBriefingID.reset();
    state_.isCompletedArchiveExpanded = completedReceipt;
    setSurface(Surface::workRadar);
    emit changed();
}

void AmbrelPrototypeModel::resizeWorkRadar(double heightDelta, bool ended) {
    if (state_.surface != Surface::workRadar || !windowResizeHandler_) return;
    windowResizeHandler_(heightDelta, ended);
}

void AmbrelPrototypeModel::dragWindow(double dx, double dy) {
    if (std::abs(dx) + std::abs(dy) < minimumDragDistance) return;
    if (services_.receipts && services_.receipts->presentationAvailable()) {
        services_.receipts->setPresentationAvailable(false);
        services_.receipts->cancel();
    }
    timers_->dragMoved();
    if (windowDragHandler_) windowDragHandler_(dx, dy, false);
}

void AmbrelPrototypeModel::endWindowDrag() {
    if (windowDragHandler_) windowDragHandler_(0, 0, true);
    // The tap that ends a drag must not open the radar.
    timers_->dragEnded(dragTapSuppression);
}

void AmbrelPrototypeModel::setSuggestionHovering(bool hovering) {
    if (state_.surface != Surface::suggestion) return;
    isSuggestionHovering_ = hovering;
    if (!hovering) {
        timers_->greetingHoverAdvance.cancel();
        if (state_.suggestionPresentationPhase == SuggestionPresentationPhase::content && state_.suggestion &&
            !isSuggestionContextOpen_) {
            scheduleSuggestionRetreat(state_.suggestion->id, suggestionRetreatAfterExit);
        }
        return;
    }
    timers_->suggestionRetreat.cancel();
    if (state_.suggestionPresentationPhase == SuggestionPresentationPhase::greeting && state_.suggestion) {
        timers_->greetingHoverAdvance.arm(greetingHoverAdvance, [this, id = state_.suggestion->id] {
            if (isSuggestionHovering_) transitionSuggestionToContent(id, false);
        });
    }
}

void AmbrelPrototypeModel::transitionSuggestionToContent(const Uuid& cardID, bool automatic) {
    if (currentSuggestionIsProactive_ && !services_.runtime.allowsAutomaticContentWork()) {
        collapse(false);
        return;
    }
    if (state_.surface != Surface::suggestion || !state_.suggestion || state_.suggestion->id != cardID ||
        state_.suggestionPresentationPhase != SuggestionPresentationPhase::greeting) {
        return;
    }
    if (automatic && currentSuggestionIsProactive_ && !isReturnReminder(*state_.suggestion)) {
        const Timestamp at = now();
        const AmbrelSuggestion card = *state_.suggestion;
        std::optional<std::string> reason =
            ProactiveReminderPolicy::denialReason(card, snapshotSuggestion(), state_.workItems, at);
        if (!reason && sessionMonitor_) reason = sessionMonitor_->proactiveDenial(card.proactivePermit, at);
        if (reason) {
            appendRecommendationTrace("greeting_recheck", &card, AmbrelRecommendationTraceOutcome::suppressed,
                                      *reason, true);
            collapse(false);
            return;
        }
    }
    timers_->greetingTransition.cancel();
    timers_->greetingHoverAdvance.cancel();
    state_.suggestionPresentationPhase = SuggestionPresentationPhase::content;
    if (!isSuggestionHovering_ && !isSuggestionContextOpen_) scheduleSuggestionRetreat(cardID, suggestionRetreatAfterContent);
    emit changed();
}

void AmbrelPrototypeModel::scheduleSuggestionRetreat(const Uuid& cardID, double delay) {
    timers_->suggestionRetreat.arm(delay, [this, cardID] {
        if (state_.surface != Surface::suggestion || !state_.suggestion || state_.suggestion->id != cardID ||
            isSuggestionHovering_ || state_.isReminderActionSaving || isSuggestionContextOpen_) {
            return;
        }
        state_.selectedReturnBriefingID.reset();
        setSurface(Surface::capsule);
        emit changed();
        if (state_.reminderActionSuggestionID != cardID) promoteNextQueuedRecommendation(promotionAfterRetreat);
    });
}

void AmbrelPrototypeModel::scheduleReturnBriefingRetreat(double delay) {
    timers_->suggestionRetreat.cancel();
    returnBriefingDwell_.remaining = std::max(0.0, delay);
    returnBriefingDwell_.startedAt.reset();
    const Timestamp at = now();
    if (!returnBriefingIsVisible_ || !isReturnReady(at)) return;
    returnBriefingDwell_.startedAt = at;
    timers_->suggestionRetreat.arm(returnBriefingDwell_.remaining, [this] {
        if (state_.surface != Surface::returnBriefing || !returnBriefingIsVisible_ || !isReturnReady(now()) ||
            isReturnBriefingListHovering_ || isReturnBriefingFocusHovering_ || state_.isReminderActionSaving ||
            isSuggestionContextOpen_) {
            return;
        }
        appendRecommendationTrace("session_visibility", nullptr, AmbrelRecommendationTraceOutcome::scheduled,
                                  "return_visible_dwell_elapsed", true);
        state_.selectedReturnBriefingID.reset();
        setSurface(Surface::capsule);
        emit changed();
    });
}

void AmbrelPrototypeModel::pauseReturnBriefingDwell() { returnBriefingDwell_.pause(now()); }

void AmbrelPrototypeModel::setReturnBriefingListHovering(bool hovering) {
    if (state_.surface != Surface::returnBriefing) return;
    isReturnBriefingListHovering_ = hovering;
    if (hovering) {
        pauseReturnBriefingDwell();
        timers_->suggestionRetreat.cancel();
    } else if (!isReturnBriefingFocusHovering_) {
        scheduleReturnBriefingRetreat(briefingRetreatAfterExit);
    }
}

void AmbrelPrototypeModel::setReturnBriefingFocusHovering(bool hovering) {
    if (state_.surface != Surface::returnBriefing) return;
    isReturnBriefingFocusHovering_ = hovering;
    if (hovering) {
        timers_->briefingDismiss.cancel();
        pauseReturnBriefingDwell();
        timers_->suggestionRetreat.cancel();
        return;
    }
    timers_->briefingDismiss.arm(briefingPreviewDismissDelay, [this] {
        if (state_.surface == Surface::returnBriefing && state_.selectedReturnBriefingID &&
            !isReturnBriefingFocusHovering_) {
            hideReturnBriefingPreview();
        }
    });
    if (!isReturnBriefingListHovering_) scheduleReturnBriefingRetreat(briefingRetreatAfterExit);
}

void AmbrelPrototypeModel::setReturnBriefingTitleHovering(const Uuid& cardID, bool hovering) {
    if (state_.surface != Surface::returnBriefing) return;
    if (hovering) {
        hoveredReturnBriefingID_ = cardID;
        const double delay = state_.selectedReturnBriefingID ? briefingPreviewSwitchDelay : briefingPreviewDelay;
        timers_->briefingPreview.arm(delay, [this, cardID] {
            if (state_.surface == Surface::returnBriefing && hoveredReturnBriefingID_ == cardID) {
                showReturnBriefingPreview(cardID);
            }
        });
    } else if (hoveredReturnBriefingID_ == cardID) {
        hoveredReturnBriefingID_.reset();
        timers_->briefingPreview.cancel();
    }
}

void AmbrelPrototypeModel::showReturnBriefingPreview(const Uuid& cardID) {
    if (state_.isReminderActionSaving || state_.surface != Surface::returnBriefing) return;
    auto card = std::ranges::find_if(state_.returnBriefingCards, [&](const auto& c) { return c.id == cardID; });
    if (card == state_.returnBriefingCards.end()) return;
    timers_->briefingPreview.cancel();
    timers_->briefingDismiss.cancel();
    state_.selectedReturnBriefingID = cardID;
    state_.suggestion = *card;
    isSuggestionContextOpen_ = false;
    pauseReturnBriefingDwell();
    timers_->suggestionRetreat.cancel();
    emit changed();
}

void AmbrelPrototypeModel::hideReturnBriefingPreview() {
    if (state_.isReminderActionSaving || state_.surface != Surface::returnBriefing ||
        !state_.selectedReturnBriefingID) {
        return;
    }
    timers_->briefingDismiss.cancel();
    state_.selectedReturnBriefingID.reset();
    if (state_.returnBriefingCards.empty()) {
        state_.suggestion.reset();
        setSurface(Surface::capsule);
    } else {
        state_.suggestion = state_.returnBriefingCards.front();
    }
    isSuggestionContextOpen_ = false;
    if (!isReturnBriefingListHovering_ && !isReturnBriefingFocusHovering_) {
        scheduleReturnBriefingRetreat(briefingRetreatAfterExit);
    }
    emit changed();
}

void AmbrelPrototypeModel::markSuggestionContextOpened() {
    isSuggestionContextOpen_ = true;
    timers_->suggestionRetreat.cancel();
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
        navigationCards_ = {card};
        navigationIndex_ = 0;
    } else if (auto it = std::ranges::find_if(navigationCards_, [&](const auto& c) { return c.id == card.id; });
               it != navigationCards_.end()) {
        navigationIndex_ = static_cast<int>(it - navigationCards_.begin());
    } else {
        navigationCards_.push_back(card);
        navigationIndex_ = static_cast<int>(navigationCards_.size()) - 1;
    }
    updateRecommendationNavigationState();
}

void AmbrelPrototypeModel::updateRecommendationNavigationState() {
    state_.recommendationNavigationPosition = navigationIndex_ < 0 ? 0 : navigationIndex_ + 1;
    state_.recommendationNavigationTotal = static_cast<int>(navigationCards_.size()) + queue_.size();
}

bool AmbrelPrototypeModel::canNavigateToNextRecommendation() const {
    if (state_.surface != Surface::suggestion) return false;
    return navigationIndex_ + 1 < static_cast<int>(navigationCards_.size()) || !queue_.empty();
}

void AmbrelPrototypeModel::showNavigationCard(int index) {
    if (index < 0 || index >= static_cast<int>(navigationCards_.size())) return;
    timers_->suggestionRetreat.cancel();
    timers_->greetingTransition.cancel();
    timers_->greetingHoverAdvance.cancel();
    isSuggestionHovering_ = false;
    navigationIndex_ = index;
    updateRecommendationNavigationState();
    const AmbrelSuggestion card = navigationCards_[static_cast<size_t>(index)];
    present(card, false, "recommendation_stack_navigation", "browsed_existing_recommendation", false);
}

void AmbrelPrototypeModel::showPreviousRecommendation() {
    if (state_.isReminderActionSaving || state_.surface != Surface::suggestion || navigationIndex_ <= 0) return;
    showNavigationCard(navigationIndex_ - 1);
}

bool AmbrelPrototypeModel::advanceRecommendationStack(const std::string& presentationReason) {
    if (!isRecommendationsEnabled_) return false;
    if (navigationIndex_ + 1 < static_cast<int>(navigationCards_.size())) {
        showNavigationCard(navigationIndex_ + 1);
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

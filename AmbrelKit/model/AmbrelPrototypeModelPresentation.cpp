// The panel model's presentation of cards and return briefings, and what it
// records of them.

#include <algorithm>

#include "AmbrelKit/model/AmbrelPrototypeModel.h"
#include "AmbrelKit/model/AmbrelPrototypeModelPrivate.h"
#include "AmbrelKit/model/AmbrelSurfaceTimers.h"
#include "AmbrelKit/model/AmbrelPresentationWriteChain.h"
#include "QuenbyCore/foundation/LocalCalendar.h"
#include "QuenbyCore/recommendations/RelatedWorkItems.h"

namespace ambrel {

using namespace quenby;

namespace {

// The local hour of `at`; UTC when no calendar can be had.
int localHour(Timestamp at, const std::string& timeZoneID) {
    const int utcHour = static_cast<int>(((at.microseconds() / 1'000'000) % 86400 + 86400) % 86400 / 3600);
    return LocalCalendar::hour(at, timeZoneID).value_or(utcHour);
}

void keepNewestPresented(AmbrelPresentationState& s) {
    auto& ids = s.presentedSuggestionIDs;
    if (ids.size() > AmbrelPrototypeModel::presentedSuggestionLimit) {
        ids.erase(ids.begin(), ids.end() - static_cast<std::ptrdiff_t>(AmbrelPrototypeModel::presentedSuggestionLimit));
    }
}

void appendPresented(AmbrelPresentationState& s, const Uuid& id) {
    if (std::ranges::find(s.presentedSuggestionIDs, id) == s.presentedSuggestionIDs.end()) {
        s.presentedSuggestionIDs.push_back(id);
    }
}

}  // namespace

std::string AmbrelPrototypeModel::greeting(AmbrelSuggestionKind kind, Timestamp at, const std::string& timeZoneID) {
    switch (kind) {
        case AmbrelSuggestionKind::workdayStart: {
            const int hour = localHour(at, timeZoneID);
            const char* salutation = hour < 11 ? "早上好" : hour < 18 ? "下午好" : "晚上好";
            return std::string(salutation) + "，我帮你把之前的工作理一下。";
        }
        case AmbrelSuggestionKind::longResume: return "回来啦，我帮你接一下刚才的工作。";
        case AmbrelSuggestionKind::breakpointResume: return "刚回来？之前的工作进度我还帮你记着。";
        case AmbrelSuggestionKind::progressRisk: return "有件事可能要先看一眼。";
        case AmbrelSuggestionKind::waitingResolved: return "之前在等的事情有进展了。";
        case AmbrelSuggestionKind::commitmentDue: return "提醒你一下，之前答应的事到时间了。";
        case AmbrelSuggestionKind::nextStep: return "提醒你一下，我帮你理了个下一步。";
    }
    return {};
}

void AmbrelPrototypeModel::present(const AmbrelSuggestion& card, bool isProactiveDelivery, const std::string& source,
                                   const std::string& presentationReason, bool showsGreeting) {
    if (isProactiveDelivery) {
        if (!d_->isRecommendationsEnabled_) {
            appendRecommendationTrace(source, &card, AmbrelRecommendationTraceOutcome::suppressed,
                                      "recommendations_disabled", true);
            return;
        }
        if (auto reason = proactiveDenial(card, now())) {
            appendRecommendationTrace(source, &card, AmbrelRecommendationTraceOutcome::suppressed, *reason, true);
            upsertRecommendationRecord(card, source, AmbrelRecommendationDeliveryState::saved, std::nullopt);
            return;
        }
    }
    const Timestamp at = now();
    ++d_->surfaces_.revision;
    d_->surfaces_.currentSuggestionIsProactive = isProactiveDelivery;
    rememberReminderItemIdentities({card});
    if (isProactiveDelivery) registerRecommendationForNavigation(card, showsGreeting);

    state_.returnBriefingCards.clear();
    state_.returnBriefingReceipts.clear();
    state_.selectedReturnBriefingID.reset();
    state_.suggestion = card;
    state_.suggestionGreeting = greeting(card.kind, at);
    state_.suggestionPresentationPhase =
        showsGreeting ? SuggestionPresentationPhase::greeting : SuggestionPresentationPhase::content;
    d_->surfaces_.isSuggestionHovering = false;
    d_->surfaces_.isSuggestionContextOpen = false;
    d_->timers_->greetingTransition.cancel();
    d_->timers_->greetingHoverAdvance.cancel();
    d_->timers_->suggestionRetreat.cancel();
    setSurface(Surface::suggestion);

    if (isProactiveDelivery) {
        d_->writes_->stage([id = card.id, at](AmbrelPresentationState& s) {
            // The previous card stays counted as shown.
            if (s.lastPresentedSuggestionID) appendPresented(s, *s.lastPresentedSuggestionID);
            s.lastPresentedSuggestionID = id;
            s.lastPresentedAt = at;
            if (std::ranges::find(s.presentedSuggestionIDs, id) == s.presentedSuggestionIDs.end()) {
                s.presentedSuggestionIDs.push_back(id);
                keepNewestPresented(s);
            }
        });
        appendRecommendationTrace(source, &card, AmbrelRecommendationTraceOutcome::presented, presentationReason,
                                  false);
        upsertRecommendationRecord(card, source, AmbrelRecommendationDeliveryState::presented, at);
    } else {
        persistPresentationState(false);
    }

    if (showsGreeting) {
        d_->timers_->greetingTransition.arm(greetingDuration,
                                        [this, id = card.id] { transitionSuggestionToContent(id, true); });
    } else {
        scheduleSuggestionRetreat(card.id, suggestionRetreatAfterContent);
    }
    emit changed();
}

void AmbrelPrototypeModel::presentReturnBriefing(const std::vector<AmbrelSuggestion>& cards,
                                                 const std::string& source) {
    if (!d_->isRecommendationsEnabled_) return;
    std::vector<AmbrelSuggestion> kept;
    const Timestamp at = now();
    for (const AmbrelSuggestion& card : currentReturnBriefingCards(cards)) {
        if (auto reason = proactiveDenial(card, at)) {
            appendRecommendationTrace(source, &card, AmbrelRecommendationTraceOutcome::suppressed, *reason, true);
            continue;
        }
        kept.push_back(card);
    }
    if (kept.empty()) return;
    if (kept.size() == 1) {
        present(kept.front(), true, source, "safe_moment_reached", true);
        return;
    }
    ++d_->surfaces_.revision;
    state_.returnBriefingReceipts.clear();
    rememberReminderItemIdentities(kept);
    d_->surfaces_.pendingReturnPresentation = AmbrelSurfaceSwitch::PendingReturnPresentation{kept, source};
    d_->surfaces_.returnBriefingIsVisible = false;
    d_->surfaces_.returnBriefingDwell = ReturnBriefingDwellClock{};
    d_->timers_->cancelAll();
    d_->surfaces_.hoveredReturnBriefingID.reset();
    d_->surfaces_.isReturnBriefingListHovering = false;
    d_->surfaces_.isReturnBriefingFocusHovering = false;
    d_->navigationCards_.clear();
    d_->navigationIndex_ = -1;
    updateRecommendationNavigationState();
    state_.returnBriefingCards = kept;
    state_.selectedReturnBriefingID.reset();
    state_.suggestion = kept.front();
    state_.suggestionGreeting = greeting(kept.front().kind, at);
    state_.suggestionPresentationPhase = SuggestionPresentationPhase::content;
    d_->surfaces_.isSuggestionHovering = false;
    d_->surfaces_.isSuggestionContextOpen = false;
    setSurface(Surface::returnBriefing);
    emit changed();
}

void AmbrelPrototypeModel::reportReturnBriefingPresentation(bool isVisible, bool isSettled) {
    if (state_.surface != Surface::returnBriefing) return;
    const Timestamp at = now();
    const bool seen = isVisible && isReturnReady(at);
    if (!seen) {
        if (d_->surfaces_.returnBriefingIsVisible) {
            d_->surfaces_.returnBriefingDwell.pause(at);
            d_->timers_->suggestionRetreat.cancel();
            d_->surfaces_.isReturnBriefingListHovering = false;
            d_->surfaces_.isReturnBriefingFocusHovering = false;
            d_->timers_->briefingPreview.cancel();
            d_->timers_->briefingDismiss.cancel();
        }
        d_->surfaces_.returnBriefingIsVisible = false;
        return;
    }
    if (!d_->surfaces_.returnBriefingIsVisible && !isSettled) return;
    if (d_->surfaces_.pendingReturnPresentation) {
        if (!isSettled) return;
        const AmbrelSurfaceSwitch::PendingReturnPresentation pending =
            std::move(*d_->surfaces_.pendingReturnPresentation);
        d_->surfaces_.pendingReturnPresentation.reset();
        d_->writes_->stage([ids = pending.cards, at](AmbrelPresentationState& s) {
            s.lastPresentedSuggestionID = ids.front().id;
            s.lastPresentedAt = at;
        });
        for (const AmbrelSuggestion& card : pending.cards) {
            d_->writes_->stage([id = card.id](AmbrelPresentationState& s) { appendPresented(s, id); });
            appendRecommendationTrace(pending.source, &card, AmbrelRecommendationTraceOutcome::presented,
                                      "return_briefing_presented", false);
            upsertRecommendationRecord(card, pending.source, AmbrelRecommendationDeliveryState::presented, at);
        }
        d_->writes_->stage(keepNewestPresented);
        persistPresentationState(false);
        if (d_->surfaces_.returnBriefingIsVisible) return;
    } else if (d_->surfaces_.returnBriefingIsVisible) {
        return;
    }
    d_->surfaces_.returnBriefingIsVisible = true;
    scheduleReturnBriefingRetreat(d_->surfaces_.returnBriefingDwell.remaining);
}

void AmbrelPrototypeModel::setReturnPresentationReady(bool ready) {
    state_.isReturnPresentationReady = ready;
    appendRecommendationTrace("session_visibility", nullptr, AmbrelRecommendationTraceOutcome::scheduled,
                              ready ? "desktop_ready_after_3s" : "desktop_unavailable_or_in_grace", true);
    if (!ready) {
        reportReturnBriefingPresentation(false, false);
        emit changed();
        return;
    }
    if (d_->needsLaunchReturnCheck_) {
        d_->needsLaunchReturnCheck_ = false;
        scheduleLaunchWorkdaySuggestionIfNeeded(now());
    }
    if (state_.surface == Surface::capsule) promoteNextQueuedRecommendation(0);
    emit changed();
}

void AmbrelPrototypeModel::rememberReminderItemIdentities(const std::vector<AmbrelSuggestion>& cards) {
    for (const AmbrelSuggestion& card : cards) {
        std::set<std::string> keys;
        for (const ActiveWorkItem* item : relatedWorkItems(card, state_.workItems)) keys.insert(item->stableKey);
        if (!keys.empty()) d_->reminderItemKeysBySuggestionID_[card.id] = std::move(keys);
    }
    if (d_->reminderItemKeysBySuggestionID_.size() <= reminderItemKeyLimit) return;
    std::set<Uuid> live;
    for (const AmbrelSuggestion& card : cards) live.insert(card.id);
    for (const AmbrelSuggestion& card : d_->navigationCards_) live.insert(card.id);
    for (const AmbrelSuggestion& card : state_.returnBriefingCards) live.insert(card.id);
    for (const PendingRecommendation& entry : d_->queue_.entries()) live.insert(entry.card.id);
    std::erase_if(d_->reminderItemKeysBySuggestionID_, [&](const auto& entry) { return !live.contains(entry.first); });
}

}  // namespace ambrel

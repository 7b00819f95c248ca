#include "AmbrelKit/model/AmbrelCardSources.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "QuenbyCore/activework/ActiveWorkDispositionPolicy.h"
#include "QuenbyCore/recommendations/AmbrelRecommendationDeduplicationPolicy.h"
#include "QuenbyCore/recommendations/AmbrelSuggestionFactory.h"
#include "QuenbyCore/recommendations/AmbrelTriggerPolicy.h"
#include "QuenbyCore/recommendations/SnapshotSuggestionTriggerPolicy.h"
#include "QuenbyCore/recommendations/WorkdayCyclePolicy.h"

namespace ambrel {

using namespace quenby;

namespace {

using Outcome = AmbrelRecommendationTraceOutcome;
using DeliveryState = AmbrelRecommendationDeliveryState;

}  // namespace

void AmbrelCardSources::offerSnapshotSuggestion(const View& view, const Sink& sink, const ActiveWorkSnapshot& current,
                                                const std::optional<ActiveWorkSnapshot>& previous,
                                                const std::string& source) {
    const AmbrelPresentationState& presentation = view.presentation;
    ActiveWorkSnapshot corrected = ActiveWorkDispositionPolicy::filtered(
        current, presentation.itemDispositionsByStableKey, presentation.itemStatusCorrectionsByStableKey,
        presentation.itemAttentionByStableKey, presentation.itemGroupingByStableKey);
    if (!corrected.suggestion) return;
    const AmbrelSuggestion suggestion = *corrected.suggestion;
    const Timestamp at = view.now;
    const bool alreadyPresented = view.presentedSuggestionIDs().contains(suggestion.id);
    const AmbrelRecommendationRepeatCause cause = AmbrelRecommendationDeduplicationPolicy::repeatCause(
        suggestion, view.workItems, presentation.recommendationRecords, at);
    using Cause = AmbrelRecommendationRepeatCause;
    if (cause == Cause::duplicate && !alreadyPresented) {
        sink.trace(source, &suggestion, Outcome::suppressed, "semantically_already_presented");
        return;
    }
    if (alreadyPresented && (cause == Cause::duplicate || cause == Cause::firstDelivery)) {
        std::optional<Timestamp> presentedAt;
        if (presentation.lastPresentedSuggestionID == suggestion.id && presentation.lastPresentedAt) {
            presentedAt = Timestamp(*presentation.lastPresentedAt);
        }
        sink.record(suggestion, source, DeliveryState::presented, presentedAt);
        sink.trace(source, &suggestion, Outcome::suppressed, "already_presented_without_new_reason");
        return;
    }
    AmbrelSuggestion card = suggestion;
    if (cause == Cause::newEvidence || cause == Cause::reminderContextChanged) {
        // A justified repeat is a new card: the old permit and connector context do not carry over.
        card.id = Uuid::random();
        card.createdAt = StoredDate(at);
        card.proactivePermit.reset();
        card.connectorAuthorization.reset();
        if (cause == Cause::reminderContextChanged) {
            if (auto escalation =
                    AmbrelRecommendationDeduplicationPolicy::escalationReason(suggestion, view.workItems, at)) {
                card.reason = *escalation;
            }
        }
    }
    ActiveWorkSnapshot candidate = corrected;
    candidate.suggestion = card;
    sink.record(card, source, DeliveryState::saved, std::nullopt);
    const bool contextChanged = cause == Cause::reminderContextChanged;
    const std::optional<ActiveWorkSnapshot> policyPrevious =
        contextChanged && card.kind != AmbrelSuggestionKind::waitingResolved ? std::nullopt : previous;
    const auto decision = SnapshotSuggestionTriggerPolicy::decision(candidate, policyPrevious,
                                                                    view.presentedSuggestionIDs(), contextChanged, at);
    if (!decision) {
        const auto reason = SnapshotSuggestionTriggerPolicy::suppressionReason(
            candidate, policyPrevious, view.presentedSuggestionIDs(), contextChanged, at);
        sink.trace(source, &card, Outcome::suppressed,
                   reason ? std::string(rawValue(*reason)) : "snapshot_policy_not_eligible");
        return;
    }
    sink.schedule(decision->suggestion, source, decision->priority, suggestion.id,
                  AmbrelSnapshotRecommendationContext{policyPrevious, contextChanged});
}

void AmbrelCardSources::offerSessionCards(const View& view, const Sink& sink, double inactiveDuration,
                                          bool isFirstSessionOfDay) {
    const AmbrelPresentationState& presentation = view.presentation;
    WorkSessionTriggerContext context;
    context.now = view.now;
    context.inactiveDuration = inactiveDuration;
    context.isFirstSessionOfDay = isFirstSessionOfDay;
    context.hasOpenWorkItems = !view.workItems.empty();
    context.hasStrongBreakpoint = std::ranges::any_of(view.workItems, [](const ActiveWorkItem& item) {
        return item.status == ActiveWorkItemStatus::progressing || item.status == ActiveWorkItemStatus::waiting ||
               item.status == ActiveWorkItemStatus::atRisk;
    });
    if (isFirstSessionOfDay || inactiveDuration >= AmbrelTriggerPolicy::longResumeThreshold ||
        !presentation.lastPresentedAt || !view.snapshot) {
        context.hasMeaningfulStateChange = true;
    } else {
        context.hasMeaningfulStateChange =
            Timestamp(view.snapshot->sourceWindowEndedAt) > Timestamp(*presentation.lastPresentedAt);
    }
    const auto decision = AmbrelTriggerPolicy::decision(context);
    if (!decision) {
        sink.trace("session_resume", nullptr, Outcome::suppressed, "session_policy_not_eligible");
        return;
    }
    const std::vector<AmbrelSuggestion> cards =
        AmbrelSuggestionFactory::makeCandidates(decision->scope, view.workItems, inactiveDuration, view.now);
    if (cards.empty()) {
        sink.trace("session_resume", nullptr, Outcome::suppressed, "no_evidence_backed_focus");
        return;
    }
    const std::string source = std::string("session_") + rawValue(decision->scope);
    const int priority = decision->scope == WorkSessionSuggestionScope::longResume ? 2 : 1;
    if (decision->scope != WorkSessionSuggestionScope::breakpointResume && cards.size() >= 2) {
        sink.scheduleBriefing(cards, source, priority);
    } else {
        sink.schedule(cards.front(), source, priority, std::nullopt, std::nullopt);
    }
}

std::optional<double> AmbrelCardSources::launchWorkdayAbsence(Timestamp at, std::optional<Timestamp> lastActivity,
                                                              const std::function<std::optional<double>()>& idleReading,
                                                              std::optional<Timestamp> latestWorkdayStart,
                                                              double maximumIdleReading) {
    const auto idle = [&] {
        const std::optional<double> reading = idleReading();
        if (!reading || !std::isfinite(*reading) || *reading < 0 || *reading > maximumIdleReading) return 0.0;
        return *reading;
    };
    if (!WorkdayCyclePolicy::shouldStartNewWorkday(at, lastActivity, idle(), latestWorkdayStart, "")) {
        return std::nullopt;
    }
    double absence = idle();
    if (lastActivity) absence = std::max(absence, at.secondsSince(*lastActivity));
    return absence;
}

std::optional<Timestamp> AmbrelCardSources::latestWorkdayStartAt(
    const std::vector<AmbrelRecommendationRecord>& records) {
    std::optional<Timestamp> latest;
    for (const AmbrelRecommendationRecord& record : records) {
        if (record.kind != AmbrelSuggestionKind::workdayStart || record.deliveryState != DeliveryState::presented) {
            continue;
        }
        const Timestamp when = record.presentedAt ? Timestamp(*record.presentedAt) : Timestamp(record.createdAt);
        if (!latest || *latest < when) latest = when;
    }
    return latest;
}

bool AmbrelCardSources::admitsResume(Timestamp at, double spacing) {
    if (lastHandledResumeAt_ && (at < *lastHandledResumeAt_ || at.secondsSince(*lastHandledResumeAt_) < spacing)) {
        return false;
    }
    lastHandledResumeAt_ = at;
    return true;
}

bool AmbrelCardSources::takesActivitySave(Timestamp date, double interval) {
    if (lastActivitySaveAt_ && !(date.secondsSince(*lastActivitySaveAt_) >= interval)) return false;
    lastActivitySaveAt_ = date;
    return true;
}

std::vector<AmbrelCardSources::UsageSample> AmbrelCardSources::queueUsageSample(UsageSample sample,
                                                                                double saveInterval) {
    const Timestamp at = sample.at;
    pendingUsageSamples_.push_back(std::move(sample));
    // A batch ends where the store's next save falls due, so a save still
    // takes every sample before it.
    if (!lastUsageFlushAt_ || !(at.secondsSince(*lastUsageFlushAt_) < saveInterval)) return takeUsageSamples();
    return {};
}

std::vector<AmbrelCardSources::UsageSample> AmbrelCardSources::takeUsageSamples() {
    if (pendingUsageSamples_.empty()) return {};
    lastUsageFlushAt_ = pendingUsageSamples_.back().at;
    return std::exchange(pendingUsageSamples_, {});
}

}  // namespace ambrel

#include "AmbrelKit/model/AmbrelWaitingCardCheck.h"

#include <algorithm>

#include "QuenbyCore/activework/ActiveWorkDispositionPolicy.h"
#include "QuenbyCore/delivery/SingleReminderDeliveryPolicy.h"
#include "QuenbyCore/recommendations/AmbrelRecommendationDeduplicationPolicy.h"
#include "QuenbyCore/recommendations/SnapshotSuggestionTriggerPolicy.h"

namespace ambrel {

using namespace quenby;

std::optional<std::string> AmbrelWaitingCardCheck::invalidationReason(const View& view,
                                                                     const AmbrelPendingRecommendation& entry,
                                                                     bool recheckEligibility) {
    const Timestamp at = view.now;
    const AmbrelSuggestion& card = entry.card;
    if (auto reason = view.proactiveDenial(card)) return reason;

    std::set<Uuid> current;
    for (const ActiveWorkItem& item : view.workItems) current.insert(item.id);
    const auto allCurrent = [&](const AmbrelSuggestion& c) {
        return std::ranges::all_of(c.relatedWorkItemIDs, [&](const Uuid& id) { return current.contains(id); });
    };

    if (auto it = view.briefings.find(card.id); it != view.briefings.end()) {
        const std::vector<AmbrelSuggestion>& cards = it->second;
        bool eligible;
        if (recheckEligibility) {
            eligible = !view.currentBriefingCards(cards).empty();
        } else {
            eligible = std::ranges::any_of(cards, [&](const AmbrelSuggestion& c) {
                return !c.relatedWorkItemIDs.empty() && allCurrent(c);
            });
        }
        if (!eligible) return "return_has_no_eligible_items";
        return std::nullopt;
    }
    if (!allCurrent(card)) return "work_item_no_longer_followed";
    const auto isDuplicate = [&] {
        return AmbrelRecommendationDeduplicationPolicy::repeatCause(card, view.workItems,
                                                                    view.presentation.recommendationRecords, at) ==
               AmbrelRecommendationRepeatCause::duplicate;
    };
    if (entry.isReturnKind()) {
        if (card.relatedWorkItemIDs.empty()) return "return_has_no_eligible_items";
        if (recheckEligibility && isDuplicate()) return "semantically_already_presented";
    }
    for (const ActiveWorkItem& original : entry.originalItems) {
        if (std::ranges::find(card.relatedWorkItemIDs, original.id) == card.relatedWorkItemIDs.end()) continue;
        if (!ActiveWorkDispositionPolicy::isVisible(original, view.presentation.itemDispositionsByStableKey)) {
            return "work_item_no_longer_tracked";
        }
    }
    if (view.presentedSuggestionIDs().contains(card.id)) return "already_presented";
    if (entry.sourceSnapshotSuggestionID) {
        std::optional<AmbrelSuggestion> currentSuggestion;
        if (view.snapshot) currentSuggestion = view.snapshot->suggestion;
        if (!currentSuggestion || currentSuggestion->id != *entry.sourceSnapshotSuggestionID) {
            return "superseded_by_new_snapshot";
        }
    }
    if (entry.isReturnKind()) return std::nullopt;
    if (auto reason = SingleReminderDeliveryPolicy::invalidationReason(card, entry.enqueuedAt, entry.originalItems,
                                                                       view.workItems, at)) {
        return reason;
    }
    if (!recheckEligibility) return std::nullopt;
    if (entry.snapshotTriggerContext && view.snapshot) {
        ActiveWorkSnapshot candidate = *view.snapshot;
        candidate.workItems = view.workItems;
        candidate.suggestion = card;
        if (auto reason = SnapshotSuggestionTriggerPolicy::suppressionReason(
                candidate, entry.snapshotTriggerContext->previous, view.presentedSuggestionIDs(),
                entry.snapshotTriggerContext->reminderContextChanged, at)) {
            return rawValue(*reason);
        }
    }
    if (isDuplicate()) return "semantically_already_presented";
    return std::nullopt;
}

}  // namespace ambrel

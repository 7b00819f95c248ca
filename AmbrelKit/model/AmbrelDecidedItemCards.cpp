#include "AmbrelKit/model/AmbrelDecidedItemCards.h"

#include <algorithm>
#include <utility>

namespace ambrel {

using namespace quenby;

bool AmbrelDecidedItemCards::isAbout(const AmbrelSuggestion& card) const {
    if (std::ranges::find(card.relatedWorkItemIDs, item_.id) != card.relatedWorkItemIDs.end()) return true;
    auto keys = keysBySuggestionID_.find(card.id);
    return keys != keysBySuggestionID_.end() && keys->second.contains(item_.stableKey);
}

std::optional<AmbrelPendingRecommendation> AmbrelDecidedItemCards::remainderOf(const AmbrelPendingRecommendation& entry,
                                                                               Briefings& briefings) const {
    std::set<Uuid> originalIDs;  // the item under the ids it had when the card was made
    for (const ActiveWorkItem& original : entry.originalItems) {
        if (original.stableKey == item_.stableKey) originalIDs.insert(original.id);
    }
    const auto citesOriginal = [&](const AmbrelSuggestion& c) {
        return std::ranges::any_of(c.relatedWorkItemIDs, [&](const Uuid& id) { return originalIDs.contains(id); });
    };
    if (auto briefing = briefings.find(entry.card.id); briefing != briefings.end()) {
        std::vector<AmbrelSuggestion> kept;
        for (const AmbrelSuggestion& c : briefing->second) {
            if (!isAbout(c) && !citesOriginal(c)) kept.push_back(c);
        }
        briefings.erase(briefing);
        if (kept.empty()) return std::nullopt;
        AmbrelPendingRecommendation remainder = entry;
        remainder.card = kept.front();
        briefings[remainder.card.id] = std::move(kept);
        return remainder;
    }
    if (citesOriginal(entry.card) || isAbout(entry.card)) return std::nullopt;
    return entry;
}

}  // namespace ambrel

#pragma once

// Which cards a decision on an item leaves waiting: a card about the item
// (it names the item's id, or the item's key was remembered when it was
// shown, or it names the id the item had when the card was made) goes; a
// briefing loses such cards and is led by the first one left. Plain logic
// over the model's maps; main thread only.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AmbrelKit/model/AmbrelPendingRecommendation.h"
#include "QuenbyCore/activework/model/ActiveWorkItem.h"
#include "QuenbyCore/activework/model/AmbrelSuggestion.h"
#include "QuenbyCore/foundation/Uuid.h"

namespace ambrel {

class AmbrelDecidedItemCards {
public:
    using Briefings = std::map<quenby::Uuid, std::vector<quenby::AmbrelSuggestion>>;

    // Both must outlive this.
    AmbrelDecidedItemCards(const quenby::ActiveWorkItem& item,
                           const std::map<quenby::Uuid, std::set<std::string>>& reminderItemKeysBySuggestionID)
        : item_(item), keysBySuggestionID_(reminderItemKeysBySuggestionID) {}

    // Whether `card` is about the item by its current id or the key remembered for the card.
    bool isAbout(const quenby::AmbrelSuggestion& card) const;
    // What is left of a waiting `entry`: none when it goes, else the entry,
    // led by another card when its briefing lost its lead. `briefings` (by
    // lead id) loses the item's cards and follows a new lead.
    std::optional<AmbrelPendingRecommendation> remainderOf(const AmbrelPendingRecommendation& entry,
                                                           Briefings& briefings) const;

private:
    const quenby::ActiveWorkItem& item_;
    const std::map<quenby::Uuid, std::set<std::string>>& keysBySuggestionID_;
};

}  // namespace ambrel

#pragma once

// The work items a card refers to, in the order of the item list.

#include <algorithm>
#include <vector>

#include "QuenbyCore/activework/model/ActiveWorkItem.h"
#include "QuenbyCore/activework/model/AmbrelSuggestion.h"

namespace quenby {

inline std::vector<const ActiveWorkItem*> relatedWorkItems(const AmbrelSuggestion& card,
                                                           const std::vector<ActiveWorkItem>& items) {
    std::vector<const ActiveWorkItem*> related;
    for (const ActiveWorkItem& item : items) {
        if (std::ranges::find(card.relatedWorkItemIDs, item.id) != card.relatedWorkItemIDs.end()) {
            related.push_back(&item);
        }
    }
    return related;
}

}  // namespace quenby

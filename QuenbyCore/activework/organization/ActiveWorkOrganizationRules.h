#pragma once

// Tests shared by projection, grouping checks and the user's grouping
// gestures, so that a grouping is refused up front exactly when projection
// would show the item at the top level again.

#include <algorithm>
#include <string>
#include <vector>

#include "QuenbyCore/activework/model/ActiveWorkItem.h"

namespace quenby {

struct ActiveWorkOrganizationRules {
    // False when `item` carries a risk, due date or commitment party that
    // `lead` does not share.
    static bool sharesCommitments(const ActiveWorkItem& item, const ActiveWorkItem& lead);
    // Whether the item has a goal of exactly this revision.
    static bool hasGoalRevision(const ActiveWorkItem& item, const std::string& revision);
    // The first item of `items` with this stable key, or null; the first
    // occurrence of a repeated key is the one every rule looks at.
    template <class Items>
    static auto firstWithKey(Items& items, const std::string& key) -> decltype(&*items.begin()) {
        const auto found =
            std::find_if(items.begin(), items.end(), [&](const ActiveWorkItem& i) { return i.stableKey == key; });
        return found == items.end() ? nullptr : &*found;
    }
};

}  // namespace quenby

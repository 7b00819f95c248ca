#pragma once

// Tests shared by projection, grouping checks and the user's grouping
// gestures, so that a grouping is refused up front exactly when projection
// would show the item at the top level again.

#include <string>

#include "QuenbyCore/activework/model/ActiveWorkItem.h"

namespace quenby {

struct ActiveWorkOrganizationRules {
    // False when `item` carries a risk, due date or commitment party that
    // `lead` does not share.
    static bool sharesCommitments(const ActiveWorkItem& item, const ActiveWorkItem& lead);
    // Whether the item has a goal of exactly this revision.
    static bool hasGoalRevision(const ActiveWorkItem& item, const std::string& revision);
};

}  // namespace quenby

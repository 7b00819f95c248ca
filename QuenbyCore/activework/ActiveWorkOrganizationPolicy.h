#pragma once

// The read side of the organisation rules that every view of the list shares:
// which items stand on their own, which are followed, and the stored user
// decisions laid over the inferred items. Pure functions.

#include <map>
#include <string>
#include <vector>

#include "QuenbyCore/activework/model/AmbrelPresentationState.h"

namespace quenby {

struct ActiveWorkOrganizationPolicy {
    using Dispositions = std::map<std::string, ActiveWorkItemDisposition>;

    // In input order, the items not grouped under another item of the list
    // (a parent the user has disposed of holds nothing under it).
    static std::vector<ActiveWorkItem> independent(const std::vector<ActiveWorkItem>& items,
                                                   const Dispositions& dispositions);
    // `independent`, without the shelved items.
    static std::vector<ActiveWorkItem> following(const std::vector<ActiveWorkItem>& items,
                                                 const Dispositions& dispositions);
    // Each item with the stored attention and grouping of its key, and the
    // pending proposal such a stored decision settles cleared.
    static std::vector<ActiveWorkItem> project(std::vector<ActiveWorkItem> items,
                                               const AmbrelPresentationState& presentation);
};

}  // namespace quenby

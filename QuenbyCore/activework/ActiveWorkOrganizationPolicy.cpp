#include "QuenbyCore/activework/ActiveWorkOrganizationPolicy.h"

#include <algorithm>
#include <set>

namespace quenby {

std::vector<ActiveWorkItem> ActiveWorkOrganizationPolicy::independent(const std::vector<ActiveWorkItem>& items,
                                                                       const Dispositions& dispositions) {
    std::set<std::string> parents;
    for (const ActiveWorkItem& item : items) {
        if (!dispositions.contains(item.stableKey)) parents.insert(item.stableKey);
    }
    std::vector<ActiveWorkItem> result;
    for (const ActiveWorkItem& item : items) {
        const bool grouped = item.grouping && item.grouping->parentKey && *item.grouping->parentKey != item.stableKey &&
                             parents.contains(*item.grouping->parentKey);
        if (!grouped) result.push_back(item);
    }
    return result;
}

std::vector<ActiveWorkItem> ActiveWorkOrganizationPolicy::following(const std::vector<ActiveWorkItem>& items,
                                                                     const Dispositions& dispositions) {
    std::vector<ActiveWorkItem> result = independent(items, dispositions);
    std::erase_if(result, [](const ActiveWorkItem& item) { return item.isShelved(); });
    return result;
}

std::vector<ActiveWorkItem> ActiveWorkOrganizationPolicy::project(std::vector<ActiveWorkItem> items,
                                                                   const AmbrelPresentationState& presentation) {
    using Action = ActiveWorkOrganizationProposal::Action;
    for (ActiveWorkItem& item : items) {
        const auto attention = presentation.itemAttentionByStableKey.find(item.stableKey);
        if (attention != presentation.itemAttentionByStableKey.end()) {
            item.attention = attention->second;
            if (item.organizationProposal && (item.organizationProposal->action == Action::shelve ||
                                              item.organizationProposal->action == Action::resume)) {
                item.organizationProposal.reset();
            }
        }
        const auto grouping = presentation.itemGroupingByStableKey.find(item.stableKey);
        if (grouping != presentation.itemGroupingByStableKey.end()) {
            item.grouping = grouping->second;
            if (item.organizationProposal && (item.organizationProposal->action == Action::duplicate ||
                                              item.organizationProposal->action == Action::step)) {
                item.organizationProposal.reset();
            }
        }
    }
    return items;
}

}  // namespace quenby

#include <algorithm>
#include <set>

#include "QuenbyCore/activework/organization/ActiveWorkOrganizationPolicy.h"
#include "QuenbyCore/activework/organization/ActiveWorkOrganizationRules.h"

namespace quenby {

bool ActiveWorkOrganizationRules::sharesCommitments(const ActiveWorkItem& item, const ActiveWorkItem& lead) {
    if (item.status == ActiveWorkItemStatus::atRisk && lead.status != ActiveWorkItemStatus::atRisk) return false;
    if (item.dueAt && (!lead.dueAt || *lead.dueAt != *item.dueAt)) return false;
    if (item.commitmentParty && (!lead.commitmentParty || *lead.commitmentParty != *item.commitmentParty)) return false;
    return true;
}

bool ActiveWorkOrganizationRules::hasGoalRevision(const ActiveWorkItem& item, const std::string& revision) {
    return item.goal && item.goal->revision() == revision;
}

std::vector<ActiveWorkItem> ActiveWorkOrganizationPolicy::project(std::vector<ActiveWorkItem> items,
                                                                  const AmbrelPresentationState& presentation) {
    using Action = ActiveWorkOrganizationProposal::Action;
    for (ActiveWorkItem& item : items) {
        const auto attention = presentation.itemAttentionByStableKey.find(item.stableKey);
        if (attention != presentation.itemAttentionByStableKey.end()) {
            const ActiveWorkAttention& decision = attention->second;
            item.attention = decision;
            const auto& proposal = item.organizationProposal;
            if (proposal && (proposal->action == Action::shelve || proposal->action == Action::resume)) {
                bool keep;
                if (proposal->proof.startedAt < decision.decidedAt) {
                    keep = false;  // the decision already took that evidence into account
                } else if (decision.origin == ActiveWorkAttention::Origin::automatic) {
                    keep = true;
                } else {
                    keep = (proposal->action == Action::resume && decision.isShelved) ||
                           (proposal->action == Action::shelve &&
                            proposal->basis == ActiveWorkOrganizationProposal::Basis::explicitPause);
                }
                if (!keep) item.organizationProposal.reset();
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

std::vector<ActiveWorkItem> ActiveWorkOrganizationPolicy::independent(const std::vector<ActiveWorkItem>& items,
                                                                      const Dispositions& dispositions) {
    std::map<std::string, const ActiveWorkItem*> byKey;
    for (const ActiveWorkItem& item : items) byKey.try_emplace(item.stableKey, &item);

    const auto hidden = [&](const ActiveWorkItem& item) {
        if (!item.grouping || !item.grouping->parentKey || *item.grouping->parentKey == item.stableKey) return false;
        const std::string& parentKey = *item.grouping->parentKey;
        const std::optional<ActiveWorkGoalBinding>& binding = item.grouping->goalBinding;
        if (binding && !ActiveWorkOrganizationRules::hasGoalRevision(item, binding->sourceRevision)) return false;
        const auto parent = byKey.find(parentKey);
        if (parent != byKey.end()) {
            const ActiveWorkItem& lead = *parent->second;
            if (binding && !ActiveWorkOrganizationRules::hasGoalRevision(lead, binding->targetRevision)) return false;
            // A parent that is itself grouped holds nothing under it.
            if (lead.grouping && lead.grouping->parentKey) return false;
            return ActiveWorkOrganizationRules::sharesCommitments(item, lead);
        }
        const auto disposition = dispositions.find(parentKey);
        if (disposition == dispositions.end() || disposition->second.kind != ActiveWorkItemDispositionKind::completed) {
            return false;
        }
        if (item.status == ActiveWorkItemStatus::atRisk) return false;
        return !item.dueAt || !(*item.dueAt > disposition->second.evidenceCutoffAt);
    };

    std::vector<ActiveWorkItem> result;
    for (const ActiveWorkItem& item : items) {
        if (!hidden(item)) result.push_back(item);
    }
    return result;
}

std::vector<ActiveWorkItem> ActiveWorkOrganizationPolicy::following(const std::vector<ActiveWorkItem>& items,
                                                                    const Dispositions& dispositions) {
    std::vector<ActiveWorkItem> result = independent(items, dispositions);
    std::erase_if(result, [](const ActiveWorkItem& item) { return item.isShelved(); });
    return result;
}

ActiveWorkSnapshot ActiveWorkOrganizationPolicy::replacingWorkItems(const ActiveWorkSnapshot& snapshot,
                                                                    std::vector<ActiveWorkItem> items,
                                                                    const Dispositions& dispositions) {
    std::set<Uuid> followed;
    for (const ActiveWorkItem& item : following(items, dispositions)) followed.insert(item.id);
    std::optional<AmbrelSuggestion> suggestion = snapshot.suggestion;
    if (suggestion && !std::all_of(suggestion->relatedWorkItemIDs.begin(), suggestion->relatedWorkItemIDs.end(),
                                   [&](const Uuid& id) { return followed.contains(id); })) {
        suggestion.reset();
    }
    return ActiveWorkSnapshot::make(snapshot.schemaVersion, snapshot.generatedAt, snapshot.providerID,
                                    snapshot.sourceMemoryIDs, snapshot.sourceWindowEndedAt, std::move(items),
                                    std::move(suggestion), snapshot.inferenceCoverage);
}

}  // namespace quenby

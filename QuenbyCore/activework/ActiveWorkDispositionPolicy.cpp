#include "QuenbyCore/activework/ActiveWorkDispositionPolicy.h"

#include <algorithm>
#include <set>

#include "QuenbyCore/activework/organization/ActiveWorkOrganizationPolicy.h"
#include "QuenbyCore/activework/ActiveWorkStateEvidencePolicy.h"

namespace quenby {

bool ActiveWorkDispositionPolicy::isVisible(const ActiveWorkItem& item,
                                            const std::map<std::string, ActiveWorkItemDisposition>& dispositions) {
    const auto found = dispositions.find(item.stableKey);
    if (found == dispositions.end()) return true;
    if (found->second.kind == ActiveWorkItemDispositionKind::notAnItem) return false;
    return ActiveWorkStateEvidencePolicy::permitsReopening(item.stateEvidence, found->second, item.evidence);
}

ActiveWorkSnapshot ActiveWorkDispositionPolicy::filtered(
    const ActiveWorkSnapshot& snapshot, const std::map<std::string, ActiveWorkItemDisposition>& dispositions,
    const std::map<std::string, ActiveWorkItemStatusCorrection>& statusCorrections,
    const std::map<std::string, ActiveWorkAttention>& attention,
    const std::map<std::string, ActiveWorkGrouping>& grouping) {
    std::vector<ActiveWorkItem> items;
    for (const ActiveWorkItem& item : snapshot.workItems) {
        if (!isVisible(item, dispositions)) continue;
        ActiveWorkItem shown = item;
        shown.status = canonical(item.status);
        const auto correction = statusCorrections.find(item.stableKey);
        if (correction != statusCorrections.end()) {
            const Timestamp horizon =
                std::max<Timestamp>(correction->second.createdAt, correction->second.evidenceCutoffAt);
            // Activity newer than the correction supersedes it; it stays stored.
            if (!(item.lastMeaningfulActivityAt > horizon)) shown.status = canonical(correction->second.status);
        }
        items.push_back(std::move(shown));
    }
    AmbrelPresentationState organisation;
    organisation.itemAttentionByStableKey = attention;
    organisation.itemGroupingByStableKey = grouping;
    items = ActiveWorkOrganizationPolicy::project(std::move(items), organisation);

    std::optional<AmbrelSuggestion> suggestion;
    if (const std::optional<AmbrelSuggestion>& s = snapshot.suggestion) {
        std::set<Uuid> followed;
        for (const ActiveWorkItem& item : ActiveWorkOrganizationPolicy::following(items, dispositions)) {
            followed.insert(item.id);
        }
        const bool allFollowed = std::all_of(s->relatedWorkItemIDs.begin(), s->relatedWorkItemIDs.end(),
                                             [&](const Uuid& id) { return followed.contains(id); });
        if (!s->relatedWorkItemIDs.empty() && allFollowed) {
            suggestion = AmbrelSuggestion::make(s->id, s->createdAt, s->kind, s->title, s->message, s->reason,
                                                s->relatedWorkItemIDs, s->evidenceMemoryIDs, s->latestEvidence,
                                                s->proactivePermit);
            // The card still rests on the suite content its prompt carried:
            // delivery must keep checking that content.
            suggestion->connectorAuthorization = s->connectorAuthorization;
        }
    }
    return ActiveWorkSnapshot::make(snapshot.schemaVersion, snapshot.generatedAt, snapshot.providerID,
                                    snapshot.sourceMemoryIDs, snapshot.sourceWindowEndedAt, std::move(items),
                                    std::move(suggestion), snapshot.inferenceCoverage);
}

}  // namespace quenby

#include "QuenbyCore/activework/ActiveWorkCommittedChangePolicy.h"

#include <set>

#include "QuenbyCore/activework/organization/ActiveWorkOrganizationPolicy.h"

namespace quenby {

std::string ActiveWorkCommittedChangePolicy::canonicalKey(const std::string& key,
                                                          const std::map<std::string, std::string>& aliases) {
    std::set<std::string> visited{key};
    std::string current = key;
    for (;;) {
        const auto next = aliases.find(current);
        if (next == aliases.end()) return current;
        current = next->second;
        if (!visited.insert(current).second) return current;  // the cycle closes here
    }
}

std::vector<ActiveWorkCommittedChange> ActiveWorkCommittedChangePolicy::changes(
    const ActiveWorkInferenceResult& result, const std::optional<ActiveWorkSnapshot>& previous,
    const AmbrelPresentationState& before, const ActiveWorkSnapshot& snapshot, const AmbrelPresentationState& after) {
    if (!previous || previous->schemaVersion != snapshot.schemaVersion) return {};
    const auto& aliases = result.stableKeyAliases;
    std::set<std::string> knownKeys;
    std::set<Uuid> knownIDs;
    for (const ActiveWorkItem& item : previous->workItems) {
        knownKeys.insert(canonicalKey(item.stableKey, aliases));
        knownIDs.insert(item.id);
    }
    for (const auto& [key, disposition] : before.itemDispositionsByStableKey) {
        knownKeys.insert(canonicalKey(key, aliases));
        knownIDs.insert(disposition.itemID);
    }
    for (const auto& entry : before.completedItemSnapshotsByStableKey) knownKeys.insert(canonicalKey(entry.first, aliases));

    std::vector<ActiveWorkCommittedChange> found;
    for (const ActiveWorkItem& item : ActiveWorkOrganizationPolicy::following(snapshot.workItems, {})) {
        if (!knownKeys.contains(canonicalKey(item.stableKey, aliases)) && !knownIDs.contains(item.id)) {
            found.push_back({item.stableKey, item.id, ActiveWorkCommittedChange::Kind::discovered});
        }
    }
    std::set<std::string> currentKeys;
    for (const ActiveWorkItem& item : snapshot.workItems) currentKeys.insert(item.stableKey);
    for (const ActiveWorkItem& item : result.inferredCompletions) {
        const bool grouped = item.grouping && item.grouping->parentKey;
        const auto storedGrouping = before.itemGroupingByStableKey.find(item.stableKey);
        const bool storedGrouped =
            storedGrouping != before.itemGroupingByStableKey.end() && storedGrouping->second.parentKey;
        const auto recorded = after.itemDispositionsByStableKey.find(item.stableKey);
        const bool recordedCompleted = recorded != after.itemDispositionsByStableKey.end() &&
                                       recorded->second.kind == ActiveWorkItemDispositionKind::completed &&
                                       recorded->second.itemID == item.id;
        if (!grouped && !storedGrouped && !before.itemDispositionsByStableKey.contains(item.stableKey) &&
            recordedCompleted && !currentKeys.contains(item.stableKey)) {
            found.push_back({item.stableKey, item.id, ActiveWorkCommittedChange::Kind::completed});
        }
    }
    std::vector<ActiveWorkCommittedChange> firstPerKey;
    std::set<std::string> reported;
    for (ActiveWorkCommittedChange& change : found) {
        if (reported.insert(change.stableKey).second) firstPerKey.push_back(std::move(change));
    }
    return firstPerKey;
}

}  // namespace quenby

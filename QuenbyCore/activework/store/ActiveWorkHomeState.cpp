#include "QuenbyCore/activework/store/ActiveWorkHomeState.h"

#include <set>
#include <system_error>

#include "QuenbyCore/activework/ActiveWorkDispositionPolicy.h"
#include "QuenbyCore/activework/organization/ActiveWorkOrganizationPolicy.h"
#include "QuenbyCore/activework/store/ActiveWorkFolderLock.h"
#include "QuenbyCore/activework/store/ActiveWorkStore.h"

namespace quenby {

namespace {

using Item = ActiveWorkHistory::Item;
using Status = ActiveWorkHistory::Status;

std::string historyStatus(const ActiveWorkItem& item) {
    if (item.attention && item.attention->isShelved) return Status::shelved;
    switch (canonical(item.status)) {
        case ActiveWorkItemStatus::waiting: return Status::waiting;
        case ActiveWorkItemStatus::atRisk: return Status::atRisk;
        case ActiveWorkItemStatus::shelved: return Status::shelved;
        default: return Status::progressing;
    }
}

}  // namespace

Item ActiveWorkStore::historyItem(const ActiveWorkItem& item, std::string status) {
    Item result;
    result.id = item.id.string();
    result.nativeID = item.id;
    result.stableKey = item.stableKey;
    result.title = item.title;
    result.status = std::move(status);
    result.progress = item.currentMilestone;
    result.sourceAt = item.lastMeaningfulActivityAt;
    result.citations = item.citationPaths();
    std::vector<WorkActivityReference> references;
    for (const ActiveWorkEvidence& evidence : item.evidence) {
        if (!evidence.activityIDs) continue;
        for (const std::string& activity : *evidence.activityIDs) references.emplace_back(evidence.memoryID, activity);
    }
    result.activityReferences = std::move(references);
    if (item.grouping) result.parentStableKey = item.grouping->parentKey;
    result.contextTargets = item.contextTargets;
    return result;
}

std::vector<Item> ActiveWorkStore::homeItems(const std::optional<ActiveWorkSnapshot>& snapshot,
                                             const AmbrelPresentationState& presentation) {
    std::vector<ActiveWorkItem> visible;
    if (snapshot) {
        visible = ActiveWorkDispositionPolicy::filtered(*snapshot, presentation.itemDispositionsByStableKey,
                                                        presentation.itemStatusCorrectionsByStableKey,
                                                        presentation.itemAttentionByStableKey,
                                                        presentation.itemGroupingByStableKey)
                      .workItems;
    }
    std::set<std::string> independent;
    for (const ActiveWorkItem& item :
         ActiveWorkOrganizationPolicy::independent(visible, presentation.itemDispositionsByStableKey)) {
        independent.insert(item.stableKey);
    }

    std::vector<Item> result;
    std::set<Uuid> seen;
    std::set<std::string> visibleKeys;
    for (const ActiveWorkItem& item : visible) {
        visibleKeys.insert(item.stableKey);
        if (!seen.insert(item.id).second) continue;
        result.push_back(historyItem(item, independent.contains(item.stableKey) ? historyStatus(item)
                                                                                : std::string(Status::grouped)));
    }
    // Completed items stay in the history after they leave the snapshot.
    for (const auto& [key, disposition] : presentation.itemDispositionsByStableKey) {
        if (disposition.kind != ActiveWorkItemDispositionKind::completed || visibleKeys.contains(key)) continue;
        if (!seen.insert(disposition.itemID).second) continue;
        auto saved = presentation.completedItemSnapshotsByStableKey.find(key);
        if (saved != presentation.completedItemSnapshotsByStableKey.end()) {
            auto stored = presentation.itemGroupingByStableKey.find(key);
            const std::optional<ActiveWorkGrouping>& grouping =
                stored != presentation.itemGroupingByStableKey.end() ? std::optional(stored->second)
                                                                    : saved->second.grouping;
            const bool grouped = grouping && grouping->parentKey;
            result.push_back(historyItem(saved->second, grouped ? Status::grouped : Status::completed));
            continue;
        }
        Item item;
        item.id = disposition.itemID.string();
        item.nativeID = disposition.itemID;
        item.stableKey = key;
        item.title = disposition.title;
        item.status = Status::completed;
        item.progress = "已保存完成状态，原始进展内容不可用。";
        item.sourceAt = disposition.evidenceCutoffAt;
        result.push_back(std::move(item));
    }
    sortByHistoryID(result);
    return result;
}

std::vector<Item> ActiveWorkHomeState::currentItems() const {
    std::vector<Item> items = ActiveWorkStore::homeItems(snapshot, presentation);
    if (!history) return items;
    items = history->canonicalized(items, {});
    sortByHistoryID(items);
    return items;
}

ActiveWorkHomeState ActiveWorkStore::loadHomeState(Timestamp now) const {
    // Held for all three reads, so neither store's write is seen half done;
    // a read creates no lock file.
    ActiveWorkFolderLock lock(rootURL_, ActiveWorkFolderLock::Access::read);
    ActiveWorkHomeState state;
    state.snapshot = readSnapshotFile();
    state.presentation = readPresentationFile();
    try {
        state.history = readHistory();
    } catch (const DecodingError&) {
        state.historyIssue = ActiveWorkHomeState::unreadableHistoryIssue;
    } catch (const std::system_error&) {
        state.historyIssue = ActiveWorkHomeState::unreadableHistoryIssue;
    }
    if (!state.history) return state;
    if (const std::optional<Timestamp> start = interruptedHistoryStart(lock)) {
        state.history->gaps.push_back({*start, now});
        state.historyIssue = ActiveWorkHomeState::incompleteHistoryIssue;
    }
    const std::vector<Item> current = state.currentItems();
    if (!sameTrackedFields(current, state.history->checkpoint)) {
        state.history->record(current, current, {}, now);
        state.historyIssue = ActiveWorkHomeState::incompleteHistoryIssue;
    }
    return state;
}

}  // namespace quenby

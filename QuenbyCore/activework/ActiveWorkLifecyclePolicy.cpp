#include "QuenbyCore/activework/ActiveWorkLifecyclePolicy.h"

namespace quenby {

ActiveWorkItemStatus ActiveWorkLifecyclePolicy::projectedStatus(ActiveWorkItemStatus status, Timestamp, Timestamp) {
    return canonical(status);
}

ActiveWorkSnapshot ActiveWorkLifecyclePolicy::applyingTimeTransitions(const ActiveWorkSnapshot& snapshot,
                                                                      Timestamp now) {
    std::vector<ActiveWorkItem> items = snapshot.workItems;
    bool changed = false;
    for (ActiveWorkItem& item : items) {
        const ActiveWorkItemStatus projected = projectedStatus(item.status, item.lastMeaningfulActivityAt, now);
        changed = changed || projected != item.status;
        item.status = projected;
    }
    if (!changed) return snapshot;
    ActiveWorkSnapshot result = snapshot;
    result.generatedAt = now;
    result.sourceMemoryIDs = uniqueIdentifiers(snapshot.sourceMemoryIDs);
    result.workItems = std::move(items);
    return result;
}

}  // namespace quenby

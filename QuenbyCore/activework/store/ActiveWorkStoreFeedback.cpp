// The user's feedback operations of ActiveWorkStore: answers on reminder cards
// and organisation decisions, with their undo.

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "QuenbyCore/activework/store/ActiveWorkFolderLock.h"
#include "QuenbyCore/activework/store/ActiveWorkStore.h"

namespace quenby {
namespace {

[[noreturn]] void refuseChangedSinceAction() {
    throw ActiveWorkItemFeedbackError();
}

// A disposition as the file holds it; dates below a second do not matter.
std::string savedForm(const std::optional<ActiveWorkItemDisposition>& disposition) {
    return disposition ? encodeJSON(*disposition, {.pretty = true}) : "null";
}

// Through the file form and back, so that the value kept equals what is read later.
ActiveWorkItemDisposition asStored(const ActiveWorkItemDisposition& disposition) {
    return decodeJSON<ActiveWorkItemDisposition>(encodeJSON(disposition, {.pretty = true}));
}

template <class Value>
std::optional<Value> entry(const std::map<std::string, Value>& map, const std::string& key) {
    const auto found = map.find(key);
    if (found == map.end()) return std::nullopt;
    return found->second;
}

template <class Value>
void restore(std::map<std::string, Value>& map, const std::string& key, const std::optional<Value>& value) {
    if (value) {
        map[key] = *value;
    } else {
        map.erase(key);
    }
}

}  // namespace

ActiveWorkItemFeedbackChange ActiveWorkStore::applyItemFeedback(
    ActiveWorkItemUserIntent intent, const ActiveWorkItem& item, const Uuid& suggestionID,
    const std::optional<ActiveWorkItemDisposition>& expectedDisposition) {
    std::optional<ActiveWorkItemFeedbackChange> change;
    updatePresentationState([&](AmbrelPresentationState& state) {
        const std::string& key = item.stableKey;
        std::optional<ActiveWorkItemDisposition> current = entry(state.itemDispositionsByStableKey, key);
        if (savedForm(current) != savedForm(expectedDisposition)) refuseChangedSinceAction();

        const ActiveWorkItemDisposition disposition = asStored(ActiveWorkItemDisposition{
            .stableKey = key,
            .itemID = item.id,
            .title = item.title,
            .kind = dispositionKind(intent),
            .createdAt = clock_.now(),
            .evidenceCutoffAt = item.lastMeaningfulActivityAt,
            .userIntent = intent,
            .sourceSuggestionID = suggestionID,
            .actionID = Uuid::random(),
        });
        change = ActiveWorkItemFeedbackChange{item, disposition, std::move(current),
                                              entry(state.completedItemSnapshotsByStableKey, key)};

        state.itemDispositionsByStableKey[key] = disposition;
        if (intent == ActiveWorkItemUserIntent::completed) {
            state.completedItemSnapshotsByStableKey[key] = item;
        } else {
            state.completedItemSnapshotsByStableKey.erase(key);
        }
        return true;
    });
    return std::move(*change);
}

std::optional<ActiveWorkSnapshot> ActiveWorkStore::undoItemFeedback(const ActiveWorkItemFeedbackChange& change) {
    std::optional<ActiveWorkSnapshot> snapshot;
    // The snapshot is read and written inside the presentation update, under
    // the same lock, so the other store cannot change either in between.
    updatePresentationState([&](AmbrelPresentationState& state) {
        const std::string& key = change.item.stableKey;
        if (savedForm(entry(state.itemDispositionsByStableKey, key)) != savedForm(change.disposition))
            refuseChangedSinceAction();

        snapshot = loadSnapshot();
        const auto holdsItem = [&](const ActiveWorkItem& i) { return i.stableKey == key; };
        if (snapshot && std::none_of(snapshot->workItems.begin(), snapshot->workItems.end(), holdsItem)) {
            std::vector<ActiveWorkItem> items{change.item};
            items.insert(items.end(), snapshot->workItems.begin(), snapshot->workItems.end());
            snapshot = ActiveWorkSnapshot::make(snapshot->schemaVersion, snapshot->generatedAt, snapshot->providerID,
                                                snapshot->sourceMemoryIDs, snapshot->sourceWindowEndedAt,
                                                std::move(items), snapshot->suggestion, snapshot->inferenceCoverage);
            saveSnapshot(*snapshot);
        }

        restore(state.itemDispositionsByStableKey, key, change.previousDisposition);
        restore(state.completedItemSnapshotsByStableKey, key, change.previousCompletedItem);
        return true;
    });
    return snapshot;
}

ActiveWorkOrganizationFeedbackChange ActiveWorkStore::applyOrganizationFeedback(
    const std::vector<ActiveWorkOrganizationAction>& actions, Timestamp now) {
    // Without a snapshot there is nothing to organise, whatever the state file
    // holds. The lock keeps the snapshot read and the update below one step;
    // a missing folder has no snapshot, so it need not be created for this.
    ActiveWorkFolderLock lock(rootURL_, false);
    const std::optional<ActiveWorkSnapshot> snapshot = loadSnapshot();
    if (!snapshot) refuseChangedSinceAction();
    std::optional<ActiveWorkOrganizationFeedbackChange> change;
    updatePresentationState([&](AmbrelPresentationState& state) {
        change = ActiveWorkOrganizationFeedback::applying(actions, snapshot->workItems, state, now);
        if (!change) refuseChangedSinceAction();

        // The after-values are taken from the file form, so undo finds them equal to what it reads.
        state = decodePresentationFile(encodePresentationFile(state));
        for (auto& [key, value] : change->afterAttention) value = state.itemAttentionByStableKey.at(key);
        for (auto& [key, value] : change->afterGrouping) value = state.itemGroupingByStableKey.at(key);
        for (auto& [key, value] : change->afterStatus) value = state.itemStatusCorrectionsByStableKey.at(key);
        return true;
    });
    return std::move(*change);
}

void ActiveWorkStore::undoOrganizationFeedback(const ActiveWorkOrganizationFeedbackChange& change) {
    updatePresentationState([&](AmbrelPresentationState& state) {
        if (!ActiveWorkOrganizationFeedback::undoing(change, state)) refuseChangedSinceAction();
        return true;
    });
}

}  // namespace quenby

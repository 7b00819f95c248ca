// The panel model's actions on items from the work radar: completing or
// dismissing an item with its short undo, status corrections, and bringing a
// completed item back from the archive.

#include <algorithm>

#include "AmbrelKit/model/AmbrelPresentationMaps.h"
#include "AmbrelKit/model/AmbrelPrototypeModel.h"
#include "AmbrelKit/model/AmbrelPrototypeModelPrivate.h"
#include "AmbrelKit/model/AmbrelPresentationWriteChain.h"
#include "QuenbyCore/activework/inference/ActiveWorkInferenceCommit.h"

namespace ambrel {

using namespace quenby;

void AmbrelPrototypeModel::reapplySnapshot() {
    if (!state_.snapshot) return;
    const ActiveWorkSnapshot current = *state_.snapshot;
    apply(current, nullptr, true);
}

namespace {
// Marks what is published within its scope as a disposition or a restore.
class ListChangeScope {
public:
    explicit ListChangeScope(AmbrelPanelState& state) : state_(state) {
        state_.listChange = AmbrelPanelState::ListChange::dispositionOrRestore;
    }
    ~ListChangeScope() { state_.listChange = AmbrelPanelState::ListChange::other; }
    ListChangeScope(const ListChangeScope&) = delete;
    ListChangeScope& operator=(const ListChangeScope&) = delete;

private:
    AmbrelPanelState& state_;
};
}  // namespace

void AmbrelPrototypeModel::publishFieldEvent(AmbrelFieldEventKind kind) {
    state_.visualEvent = AmbrelFieldEvent{Uuid::random(), kind, now(), false};
    emit visualEventPublished();
}

void AmbrelPrototypeModel::cancelItemUndoExpiry() {
    // The window's end withdraws the action it was opened for, also when cut short.
    const std::optional<Uuid> withdrawn = d_->itemUndo_.close();
    if (withdrawn && state_.pendingItemAction && state_.pendingItemAction->id == *withdrawn) {
        state_.pendingItemAction.reset();
    }
}

void AmbrelPrototypeModel::setPendingItemAction(AmbrelPanelState::PendingItemAction action) {
    cancelItemUndoExpiry();
    state_.pendingItemAction = std::move(action);
}

void AmbrelPrototypeModel::applyDisposition(ActiveWorkItemDispositionKind kind, const ActiveWorkItem& item) {
    if (state_.isReminderActionSaving) return;
    const ListChangeScope listChange(state_);
    const std::string key = item.stableKey;
    if (state_.reminderItemChange && state_.reminderItemChange->item.stableKey == key)
        state_.reminderItemChange.reset();
    const bool completes = kind == ActiveWorkItemDispositionKind::completed;
    const ActiveWorkItemDisposition disposition{
        .stableKey = key,
        .itemID = item.id,
        .title = item.title,
        .kind = kind,
        .createdAt = now(),
        .evidenceCutoffAt = item.lastMeaningfulActivityAt,
        .userIntent = completes ? ActiveWorkItemUserIntent::completed : ActiveWorkItemUserIntent::notImportant,
        .sourceSuggestionID = std::nullopt,
        .actionID = Uuid::random(),
    };
    AmbrelPanelState::PendingItemAction action{
        Uuid::random(), item, disposition, presentationEntry(presentationState().itemDispositionsByStableKey, key),
        presentationEntry(presentationState().completedItemSnapshotsByStableKey, key)};
    d_->writes_->stage([key, disposition, item, completes](AmbrelPresentationState& s) {
        s.itemDispositionsByStableKey[key] = disposition;
        if (completes) {
            s.completedItemSnapshotsByStableKey[key] = item;
        } else {
            s.completedItemSnapshotsByStableKey.erase(key);
        }
    });
    const Uuid actionID = action.id;
    setPendingItemAction(std::move(action));
    reapplySnapshot();
    if (completes) publishFieldEvent(AmbrelFieldEventKind::completed);
    persistPresentationState(false);

    d_->itemUndo_.open(actionID, itemUndoWindow, [this, actionID] {
        if (state_.pendingItemAction && state_.pendingItemAction->id == actionID) {
            state_.pendingItemAction.reset();
            emit changed();
        }
    });
    emit changed();
}

void AmbrelPrototypeModel::undoLastItemAction() {
    if (!state_.pendingItemAction) return;
    const AmbrelPanelState::PendingItemAction pending = *state_.pendingItemAction;
    // A card's decision is stored by the store itself, so its undo goes there too.
    if (state_.reminderItemChange && state_.reminderItemChange->disposition == pending.disposition) {
        undoCommittedReminderChange(*state_.reminderItemChange);
        return;
    }
    d_->itemUndo_.forget();
    // The item gets back what it had before, which need not be "no decision".
    d_->writes_->stage([key = pending.item.stableKey, previous = pending.previousDisposition,
                             previousCompleted = pending.previousCompletedItem](AmbrelPresentationState& s) {
        putPresentationEntry(s.itemDispositionsByStableKey, key, previous);
        putPresentationEntry(s.completedItemSnapshotsByStableKey, key, previousCompleted);
    });
    state_.pendingItemAction.reset();
    reapplySnapshot();
    if (pending.disposition.kind == ActiveWorkItemDispositionKind::completed) {
        publishFieldEvent(AmbrelFieldEventKind::restored);
    }
    persistPresentationState(false);
    emit changed();
}

void AmbrelPrototypeModel::correctStatus(ActiveWorkItemStatus status, const ActiveWorkItem& item) {
    if (status == ActiveWorkItemStatus::shelved) {
        setShelved(true, item);
        return;
    }
    if (item.attention && item.attention->isShelved) {
        // Resumed and corrected in one organisation change, with its own undo.
        performOrganization({ActiveWorkOrganizationAction(
            item.stableKey, ActiveWorkOrganizationAction::Kind::follow, std::nullopt, ActiveWorkGrouping::Kind::step,
            "你已恢复关注并调整状态", std::nullopt, std::nullopt, status)});
        return;
    }
    const ActiveWorkItemStatusCorrection correction{item.stableKey, item.id, item.title, status, now(),
                                                    item.lastMeaningfulActivityAt};
    d_->writes_->stage([correction](AmbrelPresentationState& s) {
        s.itemStatusCorrectionsByStableKey[correction.stableKey] = correction;
    });
    reapplySnapshot();
    persistPresentationState(false);
    emit changed();
}

void AmbrelPrototypeModel::restoreAutomaticStatus(const ActiveWorkItem& item) {
    d_->writes_->stage(
        [key = item.stableKey](AmbrelPresentationState& s) { s.itemStatusCorrectionsByStableKey.erase(key); });
    reapplySnapshot();
    persistPresentationState(false);
    emit changed();
}

void AmbrelPrototypeModel::setCompletedArchiveExpanded(bool expanded) {
    if (state_.isCompletedArchiveExpanded == expanded) return;
    state_.isCompletedArchiveExpanded = expanded;
    emit changed();
}

void AmbrelPrototypeModel::restoreCompleted(const AmbrelPanelState::ArchivedCompletedItem& entry) {
    const std::string key = entry.id();
    if (d_->restoringCompletedKeys_.contains(key)) return;
    if (!entry.item) {
        finishRestoreCompleted(entry, std::nullopt);
        return;
    }
    // The stored snapshot gets the item back before its completion is
    // removed, so a refusal leaves the item where it was: in the archive.
    d_->restoringCompletedKeys_.insert(key);
    auto stored = std::make_shared<std::optional<ActiveWorkSnapshot>>();
    ActiveWorkStore* store = &services_.store;
    runStoreJob([store, item = *entry.item,
                 stored] { *stored = ActiveWorkInferenceCommit::restoreItemInSnapshot(*store, item); },
                [this, entry, stored](std::exception_ptr error) {
                    d_->restoringCompletedKeys_.erase(entry.id());
                    if (error) {
                        const std::string description = describe(error);
                        state_.organizationMessage = restoreCompletedFailedPrefix + description;
                        reportFailure("restore", "restoring a completed item failed: " + description);
                        emit changed();
                        return;
                    }
                    finishRestoreCompleted(entry, *stored);
                });
}

void AmbrelPrototypeModel::finishRestoreCompleted(const AmbrelPanelState::ArchivedCompletedItem& entry,
                                                  const std::optional<ActiveWorkSnapshot>& stored) {
    const std::string key = entry.id();
    const ListChangeScope listChange(state_);
    // Also ends the undo window of another item's pending action.
    cancelItemUndoExpiry();
    d_->writes_->stage([key](AmbrelPresentationState& s) {
        s.itemDispositionsByStableKey.erase(key);
        s.completedItemSnapshotsByStableKey.erase(key);
    });
    if (state_.pendingItemAction && state_.pendingItemAction->item.stableKey == key) state_.pendingItemAction.reset();

    if (stored) {
        apply(*stored, nullptr, true);
    } else if (state_.snapshot) {
        ActiveWorkSnapshot rebuilt = *state_.snapshot;
        const bool listed = std::ranges::any_of(rebuilt.workItems,
                                                [&](const ActiveWorkItem& item) { return item.stableKey == key; });
        if (!listed && entry.item) rebuilt.workItems.insert(rebuilt.workItems.begin(), *entry.item);
        apply(rebuilt, nullptr, true);
    } else {
        std::erase_if(state_.completedItems, [&](const auto& archived) { return archived.id() == key; });
        persistPresentationState(false);
        emit changed();
        return;
    }
    publishFieldEvent(AmbrelFieldEventKind::restored);
    persistPresentationState(false);
    emit changed();
}

}  // namespace ambrel

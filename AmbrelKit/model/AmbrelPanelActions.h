#pragma once

// What the panel's views and its host may ask of the panel model. The views
// are built against this interface, so they can be tested with a recording
// fake instead of a model with stores.
//
// All calls are made on the main thread and return at once; any saving runs
// in the model's own tasks. The item, organisation, card and capsule
// operations have empty defaults, so a panel that offers none of them
// ignores the request.

#include <optional>
#include <string>
#include <vector>

#include "AmbrelKit/model/AmbrelPanelState.h"
#include "QuenbyCore/activework/model/ActiveWorkItem.h"
#include "QuenbyCore/activework/model/ActiveWorkItemDisposition.h"
#include "QuenbyCore/activework/model/AmbrelSuggestion.h"
#include "QuenbyCore/activework/organization/ActiveWorkOrganizationAction.h"
#include "QuenbyCore/activework/store/ActiveWorkItemFeedback.h"

namespace ambrel {

class AmbrelPanelActions {
public:
    virtual ~AmbrelPanelActions() = default;

    // Starts the model once: loads the stored state and runs the first refresh.
    virtual void start() = 0;
    // `force`: the user's explicit request ("刷新工作状态"); otherwise automatic.
    virtual void refreshActiveWork(bool force) = 0;

    // ---- item actions ----
    // Marks `item` completed or not worth tracking, undoable for a while.
    virtual void applyDisposition(quenby::ActiveWorkItemDispositionKind, const quenby::ActiveWorkItem&) {}
    // Takes back the pending disposition, if any.
    virtual void undoLastItemAction() {}
    // The user's status for `item`; `shelved` shelves it.
    virtual void correctStatus(quenby::ActiveWorkItemStatus, const quenby::ActiveWorkItem&) {}
    // Drops the user's status correction of `item`.
    virtual void restoreAutomaticStatus(const quenby::ActiveWorkItem&) {}
    // Brings a completed item back to the list.
    virtual void restoreCompleted(const AmbrelPanelState::ArchivedCompletedItem&) {}

    // ---- organisation ----
    // Shelves (true) or resumes (false) `item`.
    virtual void setShelved(bool, const quenby::ActiveWorkItem&) {}
    // Groups `item` as a step under `target`.
    virtual void groupItem(const quenby::ActiveWorkItem& /*item*/, const quenby::ActiveWorkItem& /*target*/) {}
    // One organisation write of `actions`, in order; an empty list does nothing.
    virtual void performOrganization(const std::vector<quenby::ActiveWorkOrganizationAction>&) {}
    // Reverts the last organisation write, if it can still be undone.
    virtual void undoOrganization() {}

    // ---- the radar's surface ----
    virtual void setCompletedArchiveExpanded(bool) {}
    // Asks the application for its main window.
    virtual void openMainInterface() {}
    // The radar's resize handle: the drag's vertical translation since it began.
    virtual void resizeWorkRadar(double /*translation*/, bool /*ended*/) {}

    // ---- the capsule and window drags ----
    // Opens the work radar; ignored right after a window drag.
    virtual void showWorkRadar() {}
    // A header drag moved (dx, dy) points in total since it began.
    virtual void dragWindow(double /*dx*/, double /*dy*/) {}
    // The drag ended.
    virtual void endWindowDrag() {}

    // ---- the suggestion card ----
    virtual void setSuggestionHovering(bool) {}
    virtual void showPreviousRecommendation() {}
    // False when there is no next card to show.
    virtual bool advanceRecommendationStack(const std::string& /*presentationReason*/) { return false; }
    // Folds the panel to the capsule; with `promoteQueuedRecommendation` the
    // next queued card may follow.
    virtual void collapse(bool /*promoteQueuedRecommendation*/) {}
    // The work context of card `cardID` was opened: that card stays until
    // collapsed. Nothing happens when another card is presented by then.
    virtual void markSuggestionContextOpened(const quenby::Uuid& /*cardID*/) {}
    // The user's answer on the item `card` is about, and its undo.
    virtual void performReminderAction(quenby::ActiveWorkItemUserIntent, const quenby::AmbrelSuggestion& /*card*/) {}
    virtual void undoReminderAction(const quenby::AmbrelSuggestion& /*card*/) {}

    // ---- the return briefing ----
    virtual void setReturnBriefingListHovering(bool) {}
    virtual void setReturnBriefingTitleHovering(const quenby::Uuid& /*cardID*/, bool /*hovering*/) {}
    // The pointer over the open card and its neighbours.
    virtual void setReturnBriefingFocusHovering(bool) {}
    virtual void showReturnBriefingPreview(const quenby::Uuid& /*cardID*/) {}
    // A briefing card's laid-out height with its neighbour rows, for the window's size.
    virtual void reportReturnBriefingCardHeight(const quenby::Uuid& /*cardID*/, double /*height*/) {}

    // ---- what the card asks of the model ----
    // The committed answer on `card`'s item, if any.
    virtual std::optional<quenby::ActiveWorkItemFeedbackChange> reminderChange(const quenby::AmbrelSuggestion&) const {
        return std::nullopt;
    }
    // The single current work item `card` is about, if any.
    virtual std::optional<quenby::ActiveWorkItem> reminderActionItem(const quenby::AmbrelSuggestion&) const {
        return std::nullopt;
    }
    virtual bool canNavigateToNextRecommendation() const { return false; }
    // The shown card's index among the navigable cards.
    virtual int recommendationNavigationIndex() const { return 0; }
    // Whether the user has ever answered a card (the capsule's orb rests once they have).
    virtual bool hasRecordedFeedback() const { return false; }
};

}  // namespace ambrel

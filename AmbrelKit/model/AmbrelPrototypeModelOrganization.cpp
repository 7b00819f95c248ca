// The panel model's organisation actions: shelving, resuming and grouping
// items, committed through the store in the write chain, and their undo.

#include <string>

#include "AmbrelKit/model/AmbrelOrganizationCommits.h"
#include "AmbrelKit/model/AmbrelPrototypeModel.h"
#include "AmbrelKit/model/AmbrelPrototypeModelPrivate.h"

namespace ambrel {

using namespace quenby;

namespace {

using Action = ActiveWorkOrganizationAction;

Action userAction(const std::string& itemKey, Action::Kind kind, std::optional<std::string> targetKey,
                  std::string reason) {
    return Action(itemKey, kind, std::move(targetKey), ActiveWorkGrouping::Kind::step, std::move(reason), std::nullopt,
                  std::nullopt, std::nullopt);
}

}  // namespace

void AmbrelPrototypeModel::showOrganizationReload(const std::optional<ActiveWorkSnapshot>& snapshot,
                                                  const std::optional<std::string>& error, const char* failedPrefix) {
    if (error) {
        state_.organizationMessage = failedPrefix + *error;
    } else {
        if (snapshot) apply(*snapshot, nullptr, true);
        if (d_->recommendationHistoryChangeHandler_) d_->recommendationHistoryChangeHandler_();
    }
    emit changed();
}

void AmbrelPrototypeModel::setShelved(bool shelved, const ActiveWorkItem& item) {
    // The radar moves the item at once instead of holding it in place.
    d_->radarHeldKeys_.erase(item.stableKey);
    performOrganization({userAction(item.stableKey, shelved ? Action::Kind::shelve : Action::Kind::follow, std::nullopt,
                                    shelved ? "你已将这件事搁置" : "你已恢复关注这件事")});
}

void AmbrelPrototypeModel::groupItem(const ActiveWorkItem& item, const ActiveWorkItem& target) {
    performOrganization({userAction(item.stableKey, Action::Kind::group, target.stableKey,
                                    "你将这一步归入了「" + target.title + "」")});
}

void AmbrelPrototypeModel::performOrganization(const std::vector<ActiveWorkOrganizationAction>& actions) {
    if (actions.empty()) return;
    d_->organization_->perform(actions, [this, actions](const AmbrelOrganizationCommits::Outcome& outcome) {
        if (outcome.error) {
            state_.organizationMessage = organizationFailedPrefix + describe(outcome.error);
            emit changed();
            return;
        }
        state_.canUndoOrganization = true;
        state_.organizationMessage = "已整理 " + std::to_string(actions.size()) + " 件事项";
        for (const Action& action : actions) d_->radarHeldKeys_.erase(action.itemKey());
        // Saved and undoable even when the list could not follow.
        showOrganizationReload(outcome.snapshot, outcome.reloadError, organizationReloadFailedPrefix);
    });
}

void AmbrelPrototypeModel::undoOrganization() {
    d_->organization_->undo([this](const AmbrelOrganizationCommits::Outcome& outcome) {
        if (outcome.error) {
            state_.organizationMessage = organizationUndoFailedPrefix + describe(outcome.error);
            emit changed();
            return;
        }
        state_.canUndoOrganization = false;
        state_.organizationMessage = organizationUndoneMessage;
        showOrganizationReload(outcome.snapshot, outcome.reloadError, organizationUndoReloadFailedPrefix);
    });
}

}  // namespace ambrel

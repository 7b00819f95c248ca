// The panel model's organisation actions: shelving, resuming and grouping
// items, committed through the store in the write chain, and their undo.

#include <string>

#include "AmbrelKit/model/AmbrelPresentationMaps.h"
#include "AmbrelKit/model/AmbrelPrototypeModel.h"
#include "AmbrelKit/model/AmbrelPresentationWriteChain.h"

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

void AmbrelPrototypeModel::showOrganizationReload(const OrganizationReload& reload, const char* failedPrefix) {
    if (reload.error) {
        state_.organizationMessage = failedPrefix + *reload.error;
    } else {
        if (reload.snapshot) apply(*reload.snapshot, nullptr, true);
        if (recommendationHistoryChangeHandler_) recommendationHistoryChangeHandler_();
    }
    emit changed();
}

void AmbrelPrototypeModel::setShelved(bool shelved, const ActiveWorkItem& item) {
    // The radar moves the item at once instead of holding it in place.
    radarHeldKeys_.erase(item.stableKey);
    performOrganization({userAction(item.stableKey, shelved ? Action::Kind::shelve : Action::Kind::follow, std::nullopt,
                                    shelved ? "你已将这件事搁置" : "你已恢复关注这件事")});
}

void AmbrelPrototypeModel::groupItem(const ActiveWorkItem& item, const ActiveWorkItem& target) {
    performOrganization({userAction(item.stableKey, Action::Kind::group, target.stableKey,
                                    "你将这一步归入了「" + target.title + "」")});
}

void AmbrelPrototypeModel::performOrganization(const std::vector<ActiveWorkOrganizationAction>& actions) {
    if (actions.empty()) return;
    writes_->enqueue([this, actions](std::function<void()> next) {
        ActiveWorkStore* store = &services_.store;
        auto change = std::make_shared<std::optional<ActiveWorkOrganizationFeedbackChange>>();
        auto reload = std::make_shared<OrganizationReload>();
        writes_->commit(
            [store, actions, change, reload, at = now()]() -> PresentationChange {
                *change = store->applyOrganizationFeedback(actions, at);
                try {
                    reload->snapshot = store->loadSnapshot();
                } catch (...) {
                    reload->error = describe(std::current_exception());
                }
                return [after = **change](AmbrelPresentationState& s) {
                    for (const auto& [key, attention] : after.afterAttention) {
                        s.itemAttentionByStableKey[key] = attention;
                    }
                    for (const auto& [key, grouping] : after.afterGrouping) s.itemGroupingByStableKey[key] = grouping;
                    for (const auto& [key, correction] : after.afterStatus) {
                        s.itemStatusCorrectionsByStableKey[key] = correction;
                    }
                };
            },
            [this, actions, change, reload, next = std::move(next)](std::exception_ptr error) {
                if (error) {
                    state_.organizationMessage = organizationFailedPrefix + describe(error);
                    emit changed();
                    next();
                    return;
                }
                organizationUndo_ = std::move(**change);
                state_.canUndoOrganization = true;
                state_.organizationMessage = "已整理 " + std::to_string(actions.size()) + " 件事项";
                for (const Action& action : actions) radarHeldKeys_.erase(action.itemKey());
                // Saved and undoable even when the list could not follow.
                showOrganizationReload(*reload, organizationReloadFailedPrefix);
                next();
            });
    });
}

void AmbrelPrototypeModel::undoOrganization() {
    if (!organizationUndo_) return;
    // Taken now: a second press sends the same change, which the store refuses.
    writes_->enqueue([this, change = *organizationUndo_](std::function<void()> next) {
        ActiveWorkStore* store = &services_.store;
        auto reload = std::make_shared<OrganizationReload>();
        writes_->commit(
            [store, change, reload]() -> PresentationChange {
                store->undoOrganizationFeedback(change);
                try {
                    reload->snapshot = store->loadSnapshot();
                } catch (...) {
                    reload->error = describe(std::current_exception());
                }
                // The store keeps a before-entry for every touched item, so this restores all of them.
                return [change](AmbrelPresentationState& s) {
                    for (const auto& [key, attention] : change.beforeAttention) {
                        s.itemAttentionByStableKey[key] = attention;
                    }
                    for (const auto& [key, grouping] : change.beforeGrouping) s.itemGroupingByStableKey[key] = grouping;
                    for (const std::string& key : change.changedStatusKeys) {
                        putPresentationEntry(s.itemStatusCorrectionsByStableKey, key,
                                             presentationEntry(change.beforeStatus, key));
                    }
                };
            },
            [this, change, reload, next = std::move(next)](std::exception_ptr error) {
                if (error) {
                    state_.organizationMessage = organizationUndoFailedPrefix + describe(error);
                    emit changed();
                    next();
                    return;
                }
                organizationUndo_.reset();
                state_.canUndoOrganization = false;
                state_.organizationMessage = organizationUndoneMessage;
                showOrganizationReload(*reload, organizationUndoReloadFailedPrefix);
                next();
            });
    });
}

}  // namespace ambrel

// The panel model's organisation actions: shelving, resuming and grouping
// items, committed through the store in the write chain, and their undo.

#include <string>

#include "AmbrelKit/model/AmbrelPrototypeModel.h"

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
    enqueueOperation([this, actions](std::function<void()> next) {
        ActiveWorkStore* store = &services_.store;
        auto change = std::make_shared<std::optional<ActiveWorkOrganizationFeedbackChange>>();
        auto reload = std::make_shared<OrganizationReload>();
        runPresentationCommit(
            [store, actions, change, reload, at = now()] {
                *change = store->applyOrganizationFeedback(actions, at);
                try {
                    reload->snapshot = store->loadSnapshot();
                } catch (...) {
                    reload->error = describe(std::current_exception());
                }
            },
            [this, actions, change, reload, next = std::move(next)](std::exception_ptr error) {
                if (error) {
                    state_.organizationMessage = organizationFailedPrefix + describe(error);
                    emit changed();
                    next();
                    return;
                }
                for (const auto& [key, attention] : (*change)->afterAttention) {
                    presentation_.itemAttentionByStableKey[key] = attention;
                }
                for (const auto& [key, grouping] : (*change)->afterGrouping) {
                    presentation_.itemGroupingByStableKey[key] = grouping;
                }
                for (const auto& [key, correction] : (*change)->afterStatus) {
                    presentation_.itemStatusCorrectionsByStableKey[key] = correction;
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
    enqueueOperation([this, change = *organizationUndo_](std::function<void()> next) {
        ActiveWorkStore* store = &services_.store;
        auto reload = std::make_shared<OrganizationReload>();
        runPresentationCommit(
            [store, change, reload] {
                store->undoOrganizationFeedback(change);
                try {
                    reload->snapshot = store->loadSnapshot();
                } catch (...) {
                    reload->error = describe(std::current_exception());
                }
            },
            [this, change, reload, next = std::move(next)](std::exception_ptr error) {
                if (error) {
                    state_.organizationMessage = organizationUndoFailedPrefix + describe(error);
                    emit changed();
                    next();
                    return;
                }
                // The store keeps a before-entry for every touched item, so these restore all of them.
                for (const auto& [key, attention] : change.beforeAttention) {
                    presentation_.itemAttentionByStableKey[key] = attention;
                }
                for (const auto& [key, grouping] : change.beforeGrouping) {
                    presentation_.itemGroupingByStableKey[key] = grouping;
                }
                for (const std::string& key : change.changedStatusKeys) {
                    if (auto before = change.beforeStatus.find(key); before != change.beforeStatus.end()) {
                        presentation_.itemStatusCorrectionsByStableKey[key] = before->second;
                    } else {
                        presentation_.itemStatusCorrectionsByStableKey.erase(key);
                    }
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

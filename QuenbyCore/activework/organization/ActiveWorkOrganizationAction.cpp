#include "QuenbyCore/activework/organization/ActiveWorkOrganizationAction.h"

#include <algorithm>

#include "QuenbyCore/activework/ActiveWorkStateEvidencePolicy.h"
#include "QuenbyCore/activework/organization/ActiveWorkOrganizationPolicy.h"
#include "QuenbyCore/activework/organization/ActiveWorkOrganizationRules.h"

namespace quenby {
namespace {

using Kind = ActiveWorkOrganizationAction::Kind;

// Whether the user may still act on an item (or lead) they disposed of.
bool actionable(const ActiveWorkItem& item, const AmbrelPresentationState& presentation) {
    const auto disposition = presentation.itemDispositionsByStableKey.find(item.stableKey);
    if (disposition == presentation.itemDispositionsByStableKey.end()) return true;
    if (disposition->second.kind != ActiveWorkItemDispositionKind::completed) return false;
    return ActiveWorkStateEvidencePolicy::permitsReopening(item.stateEvidence, disposition->second, item.evidence);
}

template <class Value>
bool storedEquals(const std::map<std::string, Value>& stored, const std::string& key, const Value& value) {
    const auto found = stored.find(key);
    return found != stored.end() && found->second == value;
}

}  // namespace

std::optional<ActiveWorkOrganizationFeedbackChange> ActiveWorkOrganizationFeedback::applying(
    const std::vector<ActiveWorkOrganizationAction>& actions, const std::vector<ActiveWorkItem>& storedItems,
    AmbrelPresentationState& presentation, Timestamp now) {
    AmbrelPresentationState state = presentation;
    ActiveWorkOrganizationFeedbackChange change;
    const std::map<std::string, ActiveWorkItemStatusCorrection> correctionsBefore =
        state.itemStatusCorrectionsByStableKey;

    for (const ActiveWorkOrganizationAction& action : actions) {
        const std::vector<ActiveWorkItem> projected = ActiveWorkOrganizationPolicy::project(storedItems, state);
        const ActiveWorkItem* item = ActiveWorkOrganizationRules::firstWithKey(projected, action.itemKey());
        if (!item || !actionable(*item, state)) return std::nullopt;
        const std::string& key = item->stableKey;

        if (action.status() && *action.status() != ActiveWorkItemStatus::shelved) {
            change.changedStatusKeys.insert(key);
            state.itemStatusCorrectionsByStableKey[key] = ActiveWorkItemStatusCorrection{
                key, item->id, item->title, *action.status(), now, item->lastMeaningfulActivityAt};
        }

        switch (action.kind()) {
            case Kind::group:
            case Kind::separate: {
                if (action.kind() == Kind::group) {
                    const ActiveWorkItem* lead =
                        action.targetKey() ? ActiveWorkOrganizationRules::firstWithKey(projected, *action.targetKey())
                                           : nullptr;
                    if (!lead || lead->stableKey == key || (lead->grouping && lead->grouping->parentKey) ||
                        lead->isShelved() || !actionable(*lead, state))
                        return std::nullopt;
                    const bool hasChildren = std::any_of(
                        projected.begin(), projected.end(),
                        [&](const ActiveWorkItem& i) { return i.grouping && i.grouping->parentKey == key; });
                    if (hasChildren) return std::nullopt;
                    if (!ActiveWorkOrganizationRules::sharesCommitments(*item, *lead))
                        throw ActiveWorkOrganizationFeedbackError();
                }
                const ActiveWorkGrouping neutralGrouping{.parentKey = std::nullopt,
                                                         .kind = ActiveWorkGrouping::Kind::step,
                                                         .reason = undoReason,
                                                         .decidedAt = now,
                                                         .isUserDecision = true,
                                                         .proof = std::nullopt,
                                                         .goalBinding = std::nullopt};
                change.beforeGrouping.try_emplace(key, item->grouping.value_or(neutralGrouping));
                state.itemGroupingByStableKey[key] =
                    ActiveWorkGrouping{.parentKey = action.kind() == Kind::group ? action.targetKey() : std::nullopt,
                                       .kind = action.groupingKind(),
                                       .reason = action.reason(),
                                       .decidedAt = now,
                                       .isUserDecision = true,
                                       .proof = action.proof(),
                                       .goalBinding = std::nullopt};
                break;
            }
            case Kind::shelve:
            case Kind::follow: {
                const ActiveWorkAttention neutralAttention{.isShelved = false,
                                                           .origin = ActiveWorkAttention::Origin::user,
                                                           .reason = undoReason,
                                                           .decidedAt = now,
                                                           .resumeWhen = std::nullopt,
                                                           .proof = std::nullopt};
                change.beforeAttention.try_emplace(key, item->attention.value_or(neutralAttention));
                const bool shelve = action.kind() == Kind::shelve;
                state.itemAttentionByStableKey[key] =
                    ActiveWorkAttention{.isShelved = shelve,
                                        .origin = ActiveWorkAttention::Origin::user,
                                        .reason = action.reason(),
                                        .decidedAt = now,
                                        .resumeWhen = shelve ? action.resumeWhen() : std::nullopt,
                                        .proof = action.proof()};
                break;
            }
        }
    }

    for (const auto& [key, _] : change.beforeAttention)
        change.afterAttention[key] = state.itemAttentionByStableKey[key];
    for (const auto& [key, _] : change.beforeGrouping) change.afterGrouping[key] = state.itemGroupingByStableKey[key];
    for (const std::string& key : change.changedStatusKeys) {
        if (const auto before = correctionsBefore.find(key); before != correctionsBefore.end())
            change.beforeStatus[key] = before->second;
        change.afterStatus[key] = state.itemStatusCorrectionsByStableKey[key];
    }
    presentation = std::move(state);
    return change;
}

bool ActiveWorkOrganizationFeedback::undoing(const ActiveWorkOrganizationFeedbackChange& change,
                                             AmbrelPresentationState& presentation) {
    for (const auto& [key, value] : change.afterAttention) {
        if (!storedEquals(presentation.itemAttentionByStableKey, key, value)) return false;
    }
    for (const auto& [key, value] : change.afterGrouping) {
        if (!storedEquals(presentation.itemGroupingByStableKey, key, value)) return false;
    }
    for (const auto& [key, value] : change.afterStatus) {
        if (!storedEquals(presentation.itemStatusCorrectionsByStableKey, key, value)) return false;
    }
    for (const auto& [key, value] : change.beforeAttention) presentation.itemAttentionByStableKey[key] = value;
    for (const auto& [key, value] : change.beforeGrouping) presentation.itemGroupingByStableKey[key] = value;
    for (const std::string& key : change.changedStatusKeys) {
        const auto before = change.beforeStatus.find(key);
        if (before != change.beforeStatus.end()) {
            presentation.itemStatusCorrectionsByStableKey[key] = before->second;
        } else {
            presentation.itemStatusCorrectionsByStableKey.erase(key);
        }
    }
    return true;
}

}  // namespace quenby

#include <algorithm>
#include <map>
#include <utility>

#include "QuenbyCore/activework/organization/ActiveWorkCalendar.h"
#include "QuenbyCore/activework/organization/ActiveWorkOrganizationPolicy.h"
#include "QuenbyCore/activework/organization/ActiveWorkOrganizationRules.h"

namespace quenby {
namespace {

using Action = ActiveWorkOrganizationProposal::Action;
using Basis = ActiveWorkOrganizationProposal::Basis;
using Origin = ActiveWorkAttention::Origin;

constexpr Timestamp distantPast = Timestamp::fromMicroseconds(INT64_MIN);

template <class Value>
const Value* storedFor(const std::map<std::string, Value>& map, const std::string& key) {
    const auto found = map.find(key);
    return found == map.end() ? nullptr : &found->second;
}

// Drops automatic groupings whose child or present parent no longer has the
// goal the grouping was proved against.
void revalidateGroupings(std::vector<ActiveWorkItem>& items) {
    for (ActiveWorkItem& item : items) {
        if (!item.grouping || item.grouping->isUserDecision || !item.grouping->goalBinding) continue;
        const ActiveWorkGoalBinding& binding = *item.grouping->goalBinding;
        const ActiveWorkItem* parent = item.grouping->parentKey ? ActiveWorkOrganizationRules::firstWithKey(
                                                                      std::as_const(items), *item.grouping->parentKey)
                                                                : nullptr;
        if (!ActiveWorkOrganizationRules::hasGoalRevision(item, binding.sourceRevision) ||
            (parent && !ActiveWorkOrganizationRules::hasGoalRevision(*parent, binding.targetRevision))) {
            item.grouping.reset();
        }
    }
}

}  // namespace

ActiveWorkSnapshot ActiveWorkOrganizationPolicy::reconcile(const ActiveWorkSnapshot& snapshot,
                                                           const ActiveWorkSnapshot* previous,
                                                           AmbrelPresentationState& presentation,
                                                           const ActiveWorkEffectiveUsage& usage, Timestamp now,
                                                           const std::set<std::string>& unresolvedKeys,
                                                           const std::string& timeZoneID) {
    std::vector<ActiveWorkItem> working = snapshot.workItems;
    revalidateGroupings(working);
    const std::vector<ActiveWorkItem> view = project(working, presentation);

    std::map<std::string, const ActiveWorkItem*> previousByKey;
    if (previous) {
        for (const ActiveWorkItem& item : previous->workItems) previousByKey.try_emplace(item.stableKey, &item);
    }

    const Timestamp windowEnd = snapshot.sourceWindowEndedAt;
    const bool fresh = !(now < windowEnd) && now.secondsSince(windowEnd) <= freshnessSeconds;

    for (size_t i = 0; i < view.size(); ++i) {
        const ActiveWorkItem& v = view[i];
        if (!v.organizationProposal) continue;
        const ActiveWorkOrganizationProposal& p = *v.organizationProposal;
        if (p.confidence < automaticConfidence || unresolvedKeys.contains(v.stableKey) || now < p.proof.endedAt ||
            !fresh)
            continue;

        const ActiveWorkAttention* stored = storedFor(presentation.itemAttentionByStableKey, v.stableKey);
        const std::optional<ActiveWorkAttention> current = stored ? std::optional(*stored) : v.attention;
        const bool currentIsUsers = current && current->origin != Origin::automatic;
        const Timestamp attentionDecided = v.attention ? Timestamp(v.attention->decidedAt) : distantPast;

        std::optional<ActiveWorkAttention> decided;
        if (p.action == Action::shelve) {
            Timestamp lastActivity = v.lastMeaningfulActivityAt;
            if (const auto before = previousByKey.find(v.stableKey); before != previousByKey.end()) {
                lastActivity = std::max<Timestamp>(lastActivity, before->second->lastMeaningfulActivityAt);
            }
            bool shelve = !(currentIsUsers && p.basis != Basis::explicitPause) && !v.isShelved() &&
                          !(v.grouping && v.grouping->parentKey) &&
                          (p.basis == Basis::explicitPause || p.basis == Basis::deprioritized) &&
                          !(p.proof.startedAt < attentionDecided) && !(p.proof.endedAt < lastActivity);
            if (shelve && p.basis == Basis::deprioritized) {
                const Timestamp since = std::max<Timestamp>(lastActivity, p.proof.endedAt);
                shelve = canonical(v.status) == ActiveWorkItemStatus::progressing && !v.dueAt && !v.commitmentParty &&
                         ActiveWorkCalendar::isWorkday(now, timeZoneID) &&
                         !storedFor(presentation.itemStatusCorrectionsByStableKey, v.stableKey) &&
                         usage.duration(since, windowEnd) >= effectiveDaySeconds;
            }
            if (shelve) {
                decided = ActiveWorkAttention{
                    .isShelved = true,
                    .origin = p.basis == Basis::explicitPause ? Origin::observedIntent : Origin::automatic,
                    .reason = p.reason,
                    .decidedAt = now,
                    .resumeWhen = p.resumeWhen,
                    .proof = p.proof};
            }
        } else if (p.action == Action::resume) {
            const bool resume =
                v.isShelved() && !(p.proof.startedAt < attentionDecided) &&
                (p.basis == Basis::explicitResume || p.basis == Basis::renewedWork || p.basis == Basis::conditionMet ||
                 (p.basis == Basis::importantChange && v.attention->origin == Origin::automatic)) &&
                (p.basis != Basis::conditionMet || (v.attention->resumeWhen && !v.attention->resumeWhen->empty())) &&
                (!currentIsUsers || p.basis == Basis::explicitResume || p.basis == Basis::conditionMet);
            if (resume) {
                decided = ActiveWorkAttention{
                    .isShelved = false,
                    .origin = p.basis == Basis::explicitResume ? Origin::observedIntent : v.attention->origin,
                    .reason = p.reason,
                    .decidedAt = now,
                    .resumeWhen = std::nullopt,
                    .proof = p.proof};
            }
        } else {
            if (storedFor(presentation.itemGroupingByStableKey, v.stableKey) ||
                storedFor(presentation.itemStatusCorrectionsByStableKey, v.stableKey) || stored)
                continue;
            const ActiveWorkItem* target =
                p.targetKey ? ActiveWorkOrganizationRules::firstWithKey(std::as_const(working), *p.targetKey) : nullptr;
            if (!target || unresolvedKeys.contains(target->stableKey)) continue;
            const ActiveWorkAttention* targetAttention =
                storedFor(presentation.itemAttentionByStableKey, target->stableKey);
            const ActiveWorkGrouping* targetGrouping =
                storedFor(presentation.itemGroupingByStableKey, target->stableKey);
            if ((targetAttention && targetAttention->isShelved) || (targetGrouping && targetGrouping->parentKey))
                continue;
            // Without a goal binding a grouping waits for the user.
            if (!p.goalBinding || !ActiveWorkOrganizationRules::hasGoalRevision(v, p.goalBinding->sourceRevision) ||
                !ActiveWorkOrganizationRules::hasGoalRevision(*target, p.goalBinding->targetRevision))
                continue;
            if (!canGroup(v, *target, p)) continue;
            // Groups never nest.
            const bool hasChildren = std::any_of(working.begin(), working.end(), [&](const ActiveWorkItem& child) {
                return child.grouping && child.grouping->parentKey == v.stableKey;
            });
            if (hasChildren) continue;
            working[i].grouping = ActiveWorkGrouping{
                .parentKey = target->stableKey,
                .kind = p.action == Action::step ? ActiveWorkGrouping::Kind::step : ActiveWorkGrouping::Kind::duplicate,
                .reason = p.reason,
                .decidedAt = now,
                .isUserDecision = false,
                .proof = p.proof,
                .goalBinding = p.goalBinding};
            working[i].organizationProposal.reset();
            continue;
        }
        if (decided) {
            working[i].attention = *decided;
            // Replaces a stored decision, so the next projection does not bring it back.
            if (stored) presentation.itemAttentionByStableKey[v.stableKey] = *decided;
            working[i].organizationProposal.reset();
        }
    }
    return replacingWorkItems(snapshot, std::move(working), presentation.itemDispositionsByStableKey);
}

}  // namespace quenby

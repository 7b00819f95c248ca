#pragma once

// The organisation of the work list: the read side every view shares (which
// items stand on their own, which are followed, the stored user decisions laid
// over the inferred items), the validation of the agent's organisation changes
// and the decisions the system applies on its own. Pure functions; thread-safe.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QuenbyCore/activework/model/ActiveWorkSnapshot.h"
#include "QuenbyCore/activework/model/AmbrelPresentationState.h"
#include "QuenbyCore/activework/model/organization/ActiveWorkOrganizationCandidate.h"
#include "QuenbyCore/activework/organization/ActiveWorkEffectiveUsage.h"
#include "QuenbyCore/memory/store/MemoryResource.h"

namespace quenby {

struct ActiveWorkOrganizationPolicy {
    using Dispositions = std::map<std::string, ActiveWorkItemDisposition>;

    static constexpr double minimumProposalConfidence = 0.65;
    static constexpr size_t maximumReasonCharacters = 400;
    static constexpr size_t maximumAdditionalSources = 2;
    static constexpr double automaticConfidence = 0.9;
    static constexpr double effectiveDaySeconds = 14'400;
    static constexpr double freshnessSeconds = 1'800;

    // ---- projection ----

    // Each item with the stored attention and grouping of its key; a pending
    // proposal that such a stored decision has overtaken is dropped. Same order.
    static std::vector<ActiveWorkItem> project(std::vector<ActiveWorkItem> items,
                                               const AmbrelPresentationState& presentation);
    // In input order, the items at the top level: a duplicate or step is hidden
    // only under a present, ungrouped parent whose goal, risk, deadline and
    // commitment it shares, or under a parent the user completed.
    static std::vector<ActiveWorkItem> independent(const std::vector<ActiveWorkItem>& items,
                                                   const Dispositions& dispositions);
    // `independent`, without the shelved items.
    static std::vector<ActiveWorkItem> following(const std::vector<ActiveWorkItem>& items,
                                                 const Dispositions& dispositions);
    // `snapshot` around `items`; its suggestion is kept only while every item it
    // names is followed.
    static ActiveWorkSnapshot replacingWorkItems(const ActiveWorkSnapshot& snapshot, std::vector<ActiveWorkItem> items,
                                                 const Dispositions& dispositions);

    // ---- proposals ----

    // The items, same order, with the reply's surviving organisation changes
    // attached as proposals; a candidate failing any check is dropped silently
    // and only the first candidate of a source key is considered.
    static std::vector<ActiveWorkItem> attaching(const std::vector<ActiveWorkOrganizationCandidate>& candidates,
                                                 std::vector<ActiveWorkItem> items,
                                                 const std::vector<MemoryResource>& memories, Timestamp now,
                                                 const std::optional<std::string>& suppliedPrompt,
                                                 const std::vector<ActiveWorkItem>& previous);
    // The last check before `source` goes under `target` as the proposal asks.
    static bool canGroup(const ActiveWorkItem& source, const ActiveWorkItem& target,
                         const ActiveWorkOrganizationProposal& proposal);

    // ---- reconciliation ----

    // Applies the confident, fresh proposals that no user decision contradicts;
    // the rest stay on their items. May rewrite stored attention decisions in
    // `presentation`. `timeZoneID` names the user's calendar (empty: current zone).
    static ActiveWorkSnapshot reconcile(const ActiveWorkSnapshot& snapshot, const ActiveWorkSnapshot* previous,
                                        AmbrelPresentationState& presentation, const ActiveWorkEffectiveUsage& usage,
                                        Timestamp now, const std::set<std::string>& unresolvedKeys,
                                        const std::string& timeZoneID = {});
};

}  // namespace quenby

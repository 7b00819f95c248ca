#pragma once

// Whether the suggestion an inference result carries may be shown: new,
// backed by evidence, fresh for its kind, about work the user still follows,
// and reporting a change that really happened between the previous snapshot
// and this one. Pure functions; thread-safe.

#include <optional>
#include <set>

#include "QuenbyCore/activework/model/ActiveWorkSnapshot.h"
#include "QuenbyCore/activework/model/AmbrelSuggestion.h"
#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/Timestamp.h"
#include "QuenbyCore/foundation/Uuid.h"

namespace quenby {

struct SnapshotSuggestionTriggerDecision {
    AmbrelSuggestion suggestion;
    int priority = 3;  // higher is more urgent

    friend bool operator==(const SnapshotSuggestionTriggerDecision&,
                           const SnapshotSuggestionTriggerDecision&) = default;
};

// Written into recommendation traces; never shown.
enum class SnapshotSuggestionSuppressionReason {
    noSuggestion,
    alreadyPresented,
    missingEvidence,
    futureEvidence,
    staleEvidence,
    relatedWorkNotVisible,
    commitmentTimeNotVerified,
    noNewRiskTransition,
    noWaitingResolutionTransition,
    activeWorkAlreadyInFlow,
    runtimeOwnedKind,
};
QUENBY_JSON_ENUM(SnapshotSuggestionSuppressionReason,
                 {{SnapshotSuggestionSuppressionReason::noSuggestion, "no_snapshot_suggestion"},
                  {SnapshotSuggestionSuppressionReason::alreadyPresented, "already_presented"},
                  {SnapshotSuggestionSuppressionReason::missingEvidence, "missing_evidence"},
                  {SnapshotSuggestionSuppressionReason::futureEvidence, "evidence_time_is_in_future"},
                  {SnapshotSuggestionSuppressionReason::staleEvidence, "stale_evidence"},
                  {SnapshotSuggestionSuppressionReason::relatedWorkNotVisible, "related_work_not_visible"},
                  {SnapshotSuggestionSuppressionReason::commitmentTimeNotVerified, "commitment_time_not_verified"},
                  {SnapshotSuggestionSuppressionReason::noNewRiskTransition, "no_new_risk_transition"},
                  {SnapshotSuggestionSuppressionReason::noWaitingResolutionTransition,
                   "no_waiting_resolution_transition"},
                  {SnapshotSuggestionSuppressionReason::activeWorkAlreadyInFlow, "active_work_already_in_flow"},
                  {SnapshotSuggestionSuppressionReason::runtimeOwnedKind, "runtime_owned_suggestion_kind"}})

struct SnapshotSuggestionTriggerPolicy {
    static constexpr double maximumRealtimeEvidenceAge = 5400;
    static constexpr double maximumCommitmentEvidenceAge = 604800;
    static constexpr double nextStepRecoveryQuietInterval = 1800;

    static std::optional<SnapshotSuggestionTriggerDecision> decision(const ActiveWorkSnapshot& current,
                                                                     const std::optional<ActiveWorkSnapshot>& previous,
                                                                     const std::set<Uuid>& presentedSuggestionIDs,
                                                                     bool reminderContextChanged, Timestamp now);
    // Why the card is not shown; nothing also when only the followed-work
    // check of `decision` refused it.
    static std::optional<SnapshotSuggestionSuppressionReason> suppressionReason(
        const ActiveWorkSnapshot& current, const std::optional<ActiveWorkSnapshot>& previous,
        const std::set<Uuid>& presentedSuggestionIDs, bool reminderContextChanged, Timestamp now);
};

}  // namespace quenby

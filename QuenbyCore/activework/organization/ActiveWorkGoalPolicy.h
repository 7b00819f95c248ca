#pragma once

// Which goal proposals and goal-completion claims of the agent's reply are
// believed: each must rest on whole paragraphs of supplied, cited memories,
// name the stored goal by its revision and stay within the limits. A refusal
// is a result, never repaired: the stored goal stays. Pure; thread-safe.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QuenbyCore/activework/model/ActiveWorkItem.h"
#include "QuenbyCore/activework/model/ActiveWorkStateEvidence.h"
#include "QuenbyCore/activework/model/organization/ActiveWorkGoalCandidate.h"
#include "QuenbyCore/foundation/Timestamp.h"
#include "QuenbyCore/memory/store/MemoryResource.h"

namespace quenby {

struct ActiveWorkGoalAssessment {
    std::optional<ActiveWorkGoal> goal;
    bool proposalRejected = false;

    friend bool operator==(const ActiveWorkGoalAssessment&, const ActiveWorkGoalAssessment&) = default;
};

struct ActiveWorkGoalPolicy {
    // The goal an item entry leaves: `previous` when there is no candidate or
    // it is refused (then `proposalRejected`), else the established, amended
    // or corrected goal (an unchanged definition keeps `previous`).
    static ActiveWorkGoalAssessment assess(const std::optional<ActiveWorkGoalCandidate>& candidate,
                                           const std::optional<ActiveWorkGoal>& previous,
                                           const std::set<Uuid>& evidenceIDs,
                                           const std::vector<MemoryResource>& memories,
                                           const std::optional<std::string>& suppliedPrompt, Timestamp now);

    // The verified completion of `goal`, or none when the claim does not cover
    // every criterion of the current revision with reviewed, cited memories.
    static std::optional<ActiveWorkGoalCompletion> completion(
        const std::optional<ActiveWorkGoalCompletionCandidate>& candidate, const std::optional<ActiveWorkGoal>& goal,
        const std::optional<ActiveWorkGoal>& priorGoal, const std::set<Uuid>& evidenceIDs,
        const std::vector<MemoryResource>& memories);

    // Whether a completed claim may close `previous`: it must complete the
    // current goal and not predate the item's last activity, unless every later
    // source is a six-hour summary of the claim's memory that was reviewed.
    static bool permitsCompletion(const std::optional<ActiveWorkStateEvidence>& proof,
                                  const std::optional<ActiveWorkGoal>& goal, const ActiveWorkItem& previous,
                                  const std::vector<MemoryResource>& memories);
};

}  // namespace quenby

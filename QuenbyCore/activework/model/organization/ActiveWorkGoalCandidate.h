#pragma once

// The "goal" and "goal_completion" objects of an item entry in the agent's
// active-work reply, as written (snake-case keys). Only decoded, never stored:
// the goal policy turns them into goals and completions after its checks.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "QuenbyCore/activework/model/organization/ActiveWorkGoal.h"
#include "QuenbyCore/foundation/Json.h"

namespace quenby {

struct ActiveWorkGoalCandidate {
    // One source paragraph as the agent copied it; also the form of an
    // organisation change's "additional_sources".
    struct Source {
        std::string memoryID;  // "memory_id", as text
        std::string quote;

        friend bool operator==(const Source&, const Source&) = default;
    };

    std::string action;  // "establish", "amend" or "correct"; other texts are the policy's to reject
    std::optional<std::string> baseRevision;
    std::string object;
    std::string outcome;
    std::vector<std::string> completionCriteria;
    ActiveWorkGoalKind kind = ActiveWorkGoalKind::delivery;
    std::optional<std::string> basis;  // raw text
    std::vector<Source> sources;
    std::optional<std::string> reason;

    friend bool operator==(const ActiveWorkGoalCandidate&, const ActiveWorkGoalCandidate&) = default;
};

struct ActiveWorkGoalCompletionCandidate {
    std::string goalRevision;  // a stored revision or "new"
    std::vector<int64_t> satisfiedCriteria;
    std::vector<std::string> remainingCriteria;
    std::string deliveredOutcome;
    std::vector<std::string> reviewedMemoryIDs;  // as text; the policy parses them

    friend bool operator==(const ActiveWorkGoalCompletionCandidate&, const ActiveWorkGoalCompletionCandidate&) = default;
};

// Throw DecodingError on a missing required key, a wrong type or a kind other
// than "answer" or "delivery".
void from_json(const Json& j, ActiveWorkGoalCandidate::Source& v);
void from_json(const Json& j, ActiveWorkGoalCandidate& v);
void from_json(const Json& j, ActiveWorkGoalCompletionCandidate& v);

}  // namespace quenby

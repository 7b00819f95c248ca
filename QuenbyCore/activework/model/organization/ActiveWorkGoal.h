#pragma once

// A work item's requested outcome: the current definition grounded in verified
// source paragraphs, the definitions it replaced, and the reason of the last
// change; and the verified completion of such a goal. A definition is known by
// its revision, the fingerprint of its stored form. Plain values.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "QuenbyCore/activework/model/organization/ActiveWorkDecisionProof.h"
#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/Uuid.h"

namespace quenby {

enum class ActiveWorkGoalKind { answer, delivery };
QUENBY_JSON_ENUM(ActiveWorkGoalKind, {{ActiveWorkGoalKind::answer, "answer"}, {ActiveWorkGoalKind::delivery, "delivery"}})

enum class ActiveWorkGoalBasis { userRequest, acceptedCommitment };
QUENBY_JSON_ENUM(ActiveWorkGoalBasis, {{ActiveWorkGoalBasis::userRequest, "user_request"},
                                       {ActiveWorkGoalBasis::acceptedCommitment, "accepted_commitment"}})

struct ActiveWorkGoal {
    struct Definition {
        using Kind = ActiveWorkGoalKind;
        using Basis = ActiveWorkGoalBasis;

        std::string object;
        std::string outcome;
        std::vector<std::string> completionCriteria;  // cited by 0-based index
        Kind kind = Kind::delivery;
        std::vector<ActiveWorkDecisionProof> sources;
        std::optional<Basis> basis;

        // 64 lower-case hex digits: SHA-256 of the compact sorted-key encoding;
        // empty when the definition cannot be encoded.
        std::string revision() const;

        friend bool operator==(const Definition&, const Definition&) = default;
    };

    Definition definition;
    std::vector<Definition> history;  // replaced definitions, oldest first
    std::string changeReason;

    std::string revision() const { return definition.revision(); }

    friend bool operator==(const ActiveWorkGoal&, const ActiveWorkGoal&) = default;
};

// The goal criteria that a verified completion satisfies.
struct ActiveWorkGoalCompletion {
    std::string goalRevision;
    std::vector<int64_t> satisfiedCriteria;
    std::vector<std::string> remainingCriteria;
    std::string deliveredOutcome;
    std::vector<Uuid> reviewedMemoryIDs;

    friend bool operator==(const ActiveWorkGoalCompletion&, const ActiveWorkGoalCompletion&) = default;
};

// Keys are the field names; only a definition's "basis" is optional.
// Throws DecodingError.
void to_json(Json& j, const ActiveWorkGoal::Definition& v);
void from_json(const Json& j, ActiveWorkGoal::Definition& v);
void to_json(Json& j, const ActiveWorkGoal& v);
void from_json(const Json& j, ActiveWorkGoal& v);
void to_json(Json& j, const ActiveWorkGoalCompletion& v);
void from_json(const Json& j, ActiveWorkGoalCompletion& v);

}  // namespace quenby

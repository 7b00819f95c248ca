#pragma once

// The grouping of a work item under a parent item (as a duplicate or a step),
// or, without a parent, the user's decision to keep it separate; and the goal
// link such a grouping records. Plain values.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "QuenbyCore/activework/model/organization/ActiveWorkDecisionProof.h"
#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/StoredDate.h"

namespace quenby {

// Which goal versions a grouping between two items with goals was proved against.
struct ActiveWorkGoalBinding {
    std::string sourceRevision;
    std::string targetRevision;
    std::optional<int64_t> targetCriterion;  // for a step: the parent criterion it serves
    std::vector<ActiveWorkDecisionProof> additionalSources;  // required key, may be empty

    friend bool operator==(const ActiveWorkGoalBinding&, const ActiveWorkGoalBinding&) = default;
};

enum class ActiveWorkGroupingKind { duplicate, step };
QUENBY_JSON_ENUM(ActiveWorkGroupingKind,
                 {{ActiveWorkGroupingKind::duplicate, "duplicate"}, {ActiveWorkGroupingKind::step, "step"}})

struct ActiveWorkGrouping {
    using Kind = ActiveWorkGroupingKind;

    std::optional<std::string> parentKey;  // absent: kept separate
    Kind kind = Kind::duplicate;
    std::string reason;
    StoredDate decidedAt;
    bool isUserDecision = false;
    std::optional<ActiveWorkDecisionProof> proof;
    std::optional<ActiveWorkGoalBinding> goalBinding;

    friend bool operator==(const ActiveWorkGrouping&, const ActiveWorkGrouping&) = default;
};

// Throw DecodingError on a missing required key, a wrong type or an unknown kind.
void to_json(Json& j, const ActiveWorkGoalBinding& v);
void from_json(const Json& j, ActiveWorkGoalBinding& v);
void to_json(Json& j, const ActiveWorkGrouping& v);
void from_json(const Json& j, ActiveWorkGrouping& v);

}  // namespace quenby

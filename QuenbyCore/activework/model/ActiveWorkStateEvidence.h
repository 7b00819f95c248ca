#pragma once

// The accepted claim that a work item was completed or reopened, pinned to one
// paragraph of one memory; for a completion that answers a question, the
// request it answers and the goal criteria it satisfies. Plain values.

#include <optional>
#include <string>

#include "QuenbyCore/activework/model/organization/ActiveWorkGoal.h"
#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/StoredDate.h"
#include "QuenbyCore/foundation/Uuid.h"

namespace quenby {

// The user's request that a completion answers.
struct ActiveWorkAnswerScope {
    Uuid requestMemoryID;
    std::string requestQuote;      // the whole request paragraph as the memory holds it
    std::string requestedOutcome;  // 4 to 400 characters
    std::string answeredOutcome;   // 4 to 800 characters

    friend bool operator==(const ActiveWorkAnswerScope&, const ActiveWorkAnswerScope&) = default;
};

enum class ActiveWorkStateEvidenceKind { completed, reopened };
QUENBY_JSON_ENUM(ActiveWorkStateEvidenceKind, {{ActiveWorkStateEvidenceKind::completed, "completed"},
                                               {ActiveWorkStateEvidenceKind::reopened, "reopened"}})

struct ActiveWorkStateEvidence {
    using Kind = ActiveWorkStateEvidenceKind;

    Kind kind = Kind::completed;
    Uuid memoryID;
    std::string quote;  // the whole source paragraph as the memory holds it
    StoredDate windowStartedAt;
    StoredDate windowEndedAt;
    std::optional<ActiveWorkAnswerScope> answerScope;        // completions only
    std::optional<ActiveWorkGoalCompletion> goalCompletion;  // completions only

    friend bool operator==(const ActiveWorkStateEvidence&, const ActiveWorkStateEvidence&) = default;
};

// Answer scope: four keys required. State evidence: the first five required,
// the last two optional. Throw DecodingError.
void to_json(Json& j, const ActiveWorkAnswerScope& v);
void from_json(const Json& j, ActiveWorkAnswerScope& v);
void to_json(Json& j, const ActiveWorkStateEvidence& v);
void from_json(const Json& j, ActiveWorkStateEvidence& v);

}  // namespace quenby

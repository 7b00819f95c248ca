#include "QuenbyCore/activework/model/organization/ActiveWorkGoalCandidate.h"

namespace quenby {

void from_json(const Json& j, ActiveWorkGoalCandidate::Source& v) {
    v.memoryID = json::require<std::string>(j, "memory_id");
    v.quote = json::require<std::string>(j, "quote");
}

void from_json(const Json& j, ActiveWorkGoalCandidate& v) {
    v.action = json::require<std::string>(j, "action");
    v.baseRevision = json::optional<std::string>(j, "base_revision");
    v.object = json::require<std::string>(j, "object");
    v.outcome = json::require<std::string>(j, "outcome");
    v.completionCriteria = json::require<std::vector<std::string>>(j, "completion_criteria");
    v.kind = json::require<ActiveWorkGoalKind>(j, "kind");
    v.basis = json::optional<std::string>(j, "basis");
    v.sources = json::require<std::vector<ActiveWorkGoalCandidate::Source>>(j, "sources");
    v.reason = json::optional<std::string>(j, "reason");
}

void from_json(const Json& j, ActiveWorkGoalCompletionCandidate& v) {
    v.goalRevision = json::require<std::string>(j, "goal_revision");
    v.satisfiedCriteria = json::require<std::vector<int64_t>>(j, "satisfied_criteria");
    v.remainingCriteria = json::require<std::vector<std::string>>(j, "remaining_criteria");
    v.deliveredOutcome = json::require<std::string>(j, "delivered_outcome");
    v.reviewedMemoryIDs = json::require<std::vector<std::string>>(j, "reviewed_memory_ids");
}

}  // namespace quenby

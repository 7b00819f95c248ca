#include "QuenbyCore/activework/model/organization/ActiveWorkOrganizationCandidate.h"

namespace quenby {

void from_json(const Json& j, ActiveWorkOrganizationCandidate& v) {
    json::requireObject(j, "");
    v.sourceKey = json::require<std::string>(j, "source_key");
    v.targetKey = json::optional<std::string>(j, "target_key");
    v.action = json::require<ActiveWorkOrganizationProposalAction>(j, "action");
    v.basis = json::require<ActiveWorkOrganizationProposalBasis>(j, "basis");
    v.reason = json::require<std::string>(j, "reason");
    v.resumeWhen = json::optional<std::string>(j, "resume_when");
    v.confidence = json::require<double>(j, "confidence");
    v.memoryID = json::require<std::string>(j, "memory_id");
    v.quote = json::require<std::string>(j, "quote");
    v.sourceGoalRevision = json::optional<std::string>(j, "source_goal_revision");
    v.targetGoalRevision = json::optional<std::string>(j, "target_goal_revision");
    v.targetCriterion = json::optional<int64_t>(j, "target_criterion");
    v.additionalSources = json::optional<std::vector<ActiveWorkGoalCandidate::Source>>(j, "additional_sources");
}

}  // namespace quenby

#include "QuenbyCore/activework/model/organization/ActiveWorkGrouping.h"

namespace quenby {

void to_json(Json& j, const ActiveWorkGoalBinding& v) {
    j = Json::object();
    json::put(j, "sourceRevision", v.sourceRevision);
    json::put(j, "targetRevision", v.targetRevision);
    json::putOptional(j, "targetCriterion", v.targetCriterion);
    json::put(j, "additionalSources", v.additionalSources);
}

void from_json(const Json& j, ActiveWorkGoalBinding& v) {
    v.sourceRevision = json::require<std::string>(j, "sourceRevision");
    v.targetRevision = json::require<std::string>(j, "targetRevision");
    v.targetCriterion = json::optional<int64_t>(j, "targetCriterion");
    v.additionalSources = json::require<std::vector<ActiveWorkDecisionProof>>(j, "additionalSources");
}

void to_json(Json& j, const ActiveWorkGrouping& v) {
    j = Json::object();
    json::putOptional(j, "parentKey", v.parentKey);
    json::put(j, "kind", v.kind);
    json::put(j, "reason", v.reason);
    json::put(j, "decidedAt", v.decidedAt);
    json::put(j, "isUserDecision", v.isUserDecision);
    json::putOptional(j, "proof", v.proof);
    json::putOptional(j, "goalBinding", v.goalBinding);
}

void from_json(const Json& j, ActiveWorkGrouping& v) {
    v.parentKey = json::optional<std::string>(j, "parentKey");
    v.kind = json::require<ActiveWorkGroupingKind>(j, "kind");
    v.reason = json::require<std::string>(j, "reason");
    v.decidedAt = json::require<StoredDate>(j, "decidedAt");
    v.isUserDecision = json::require<bool>(j, "isUserDecision");
    v.proof = json::optional<ActiveWorkDecisionProof>(j, "proof");
    v.goalBinding = json::optional<ActiveWorkGoalBinding>(j, "goalBinding");
}

}  // namespace quenby

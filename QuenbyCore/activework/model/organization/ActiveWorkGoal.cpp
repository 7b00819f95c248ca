#include "QuenbyCore/activework/model/organization/ActiveWorkGoal.h"

namespace quenby {

std::string ActiveWorkGoal::Definition::revision() const {
    try {
        return sha256Hex(encodeJSON(*this));
    } catch (const EncodingError&) {
        return {};
    }
}

void to_json(Json& j, const ActiveWorkGoal::Definition& v) {
    j = Json::object();
    json::put(j, "object", v.object);
    json::put(j, "outcome", v.outcome);
    json::put(j, "completionCriteria", v.completionCriteria);
    json::put(j, "kind", v.kind);
    json::put(j, "sources", v.sources);
    json::putOptional(j, "basis", v.basis);
}

void from_json(const Json& j, ActiveWorkGoal::Definition& v) {
    v.object = json::require<std::string>(j, "object");
    v.outcome = json::require<std::string>(j, "outcome");
    v.completionCriteria = json::require<std::vector<std::string>>(j, "completionCriteria");
    v.kind = json::require<ActiveWorkGoalKind>(j, "kind");
    v.sources = json::require<std::vector<ActiveWorkDecisionProof>>(j, "sources");
    v.basis = json::optional<ActiveWorkGoalBasis>(j, "basis");
}

void to_json(Json& j, const ActiveWorkGoal& v) {
    j = Json::object();
    json::put(j, "definition", v.definition);
    json::put(j, "history", v.history);
    json::put(j, "changeReason", v.changeReason);
}

void from_json(const Json& j, ActiveWorkGoal& v) {
    v.definition = json::require<ActiveWorkGoal::Definition>(j, "definition");
    v.history = json::require<std::vector<ActiveWorkGoal::Definition>>(j, "history");
    v.changeReason = json::require<std::string>(j, "changeReason");
}

void to_json(Json& j, const ActiveWorkGoalCompletion& v) {
    j = Json::object();
    json::put(j, "goalRevision", v.goalRevision);
    json::put(j, "satisfiedCriteria", v.satisfiedCriteria);
    json::put(j, "remainingCriteria", v.remainingCriteria);
    json::put(j, "deliveredOutcome", v.deliveredOutcome);
    json::put(j, "reviewedMemoryIDs", v.reviewedMemoryIDs);
}

void from_json(const Json& j, ActiveWorkGoalCompletion& v) {
    v.goalRevision = json::require<std::string>(j, "goalRevision");
    v.satisfiedCriteria = json::require<std::vector<int64_t>>(j, "satisfiedCriteria");
    v.remainingCriteria = json::require<std::vector<std::string>>(j, "remainingCriteria");
    v.deliveredOutcome = json::require<std::string>(j, "deliveredOutcome");
    v.reviewedMemoryIDs = json::require<std::vector<Uuid>>(j, "reviewedMemoryIDs");
}

}  // namespace quenby

#include "QuenbyCore/activework/model/inference/WorkMarkerReview.h"

namespace quenby {

void to_json(Json& j, const WorkMarkerReview& v) {
    j = Json::object();
    json::put(j, "inputVersion", v.inputVersion);
    json::put(j, "suppliedAt", v.suppliedAt);
    json::put(j, "result", v.result);
    json::put(j, "relatedWorkKeys", v.relatedWorkKeys);
    json::put(j, "evidenceMemoryIDs", v.evidenceMemoryIDs);
    json::put(j, "reason", v.reason);
}

void from_json(const Json& j, WorkMarkerReview& v) {
    v.inputVersion = json::require<std::string>(j, "inputVersion");
    v.suppliedAt = json::require<StoredDate>(j, "suppliedAt");
    v.result = json::require<WorkMarkerReviewResult>(j, "result");
    v.relatedWorkKeys = json::require<std::vector<std::string>>(j, "relatedWorkKeys");
    v.evidenceMemoryIDs = json::require<std::vector<Uuid>>(j, "evidenceMemoryIDs");
    v.reason = json::require<std::string>(j, "reason");
}

}  // namespace quenby

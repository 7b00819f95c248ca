#include "QuenbyCore/activework/model/organization/ActiveWorkDecisionProof.h"

namespace quenby {

void to_json(Json& j, const ActiveWorkDecisionProof& v) {
    j = Json::object();
    json::put(j, "memoryID", v.memoryID);
    json::put(j, "quote", v.quote);
    json::put(j, "startedAt", v.startedAt);
    json::put(j, "endedAt", v.endedAt);
}

void from_json(const Json& j, ActiveWorkDecisionProof& v) {
    v.memoryID = json::require<Uuid>(j, "memoryID");
    v.quote = json::require<std::string>(j, "quote");
    v.startedAt = json::require<StoredDate>(j, "startedAt");
    v.endedAt = json::require<StoredDate>(j, "endedAt");
}

}  // namespace quenby

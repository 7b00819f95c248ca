#include "QuenbyCore/activework/model/organization/ActiveWorkAttention.h"

namespace quenby {

void to_json(Json& j, const ActiveWorkAttention& v) {
    j = Json::object();
    json::put(j, "isShelved", v.isShelved);
    json::put(j, "origin", v.origin);
    json::put(j, "reason", v.reason);
    json::put(j, "decidedAt", v.decidedAt);
    json::putOptional(j, "resumeWhen", v.resumeWhen);
    json::putOptional(j, "proof", v.proof);
}

void from_json(const Json& j, ActiveWorkAttention& v) {
    v.isShelved = json::require<bool>(j, "isShelved");
    v.origin = json::require<ActiveWorkAttentionOrigin>(j, "origin");
    v.reason = json::require<std::string>(j, "reason");
    v.decidedAt = json::require<StoredDate>(j, "decidedAt");
    v.resumeWhen = json::optional<std::string>(j, "resumeWhen");
    v.proof = json::optional<ActiveWorkDecisionProof>(j, "proof");
}

}  // namespace quenby

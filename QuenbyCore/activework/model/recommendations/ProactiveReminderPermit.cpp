#include "QuenbyCore/activework/model/recommendations/ProactiveReminderPermit.h"

namespace quenby {

void to_json(Json& j, const ProactiveReminderPermit& v) {
    j = Json::object();
    json::put(j, "policyVersion", v.policyVersion);
    json::put(j, "assessedAt", v.assessedAt);
    json::put(j, "contentFingerprint", v.contentFingerprint);
    json::putOptional(j, "foregroundBundleID", v.foregroundBundleID);
    json::putOptional(j, "denialReason", v.denialReason);
    json::put(j, "assessmentReason", v.assessmentReason);
}

void from_json(const Json& j, ProactiveReminderPermit& v) {
    v.policyVersion = json::require<int64_t>(j, "policyVersion");
    v.assessedAt = json::require<StoredDate>(j, "assessedAt");
    v.contentFingerprint = json::require<std::string>(j, "contentFingerprint");
    v.foregroundBundleID = json::optional<std::string>(j, "foregroundBundleID");
    v.denialReason = json::optional<std::string>(j, "denialReason");
    v.assessmentReason = json::require<std::string>(j, "assessmentReason");
}

}  // namespace quenby

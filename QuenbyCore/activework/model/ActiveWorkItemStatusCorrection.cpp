#include "QuenbyCore/activework/model/ActiveWorkItemStatusCorrection.h"

namespace quenby {

void to_json(Json& j, const ActiveWorkItemStatusCorrection& v) {
    j = Json::object();
    json::put(j, "stableKey", v.stableKey);
    json::put(j, "itemID", v.itemID);
    json::put(j, "title", v.title);
    json::put(j, "status", v.status);
    json::put(j, "createdAt", v.createdAt);
    json::put(j, "evidenceCutoffAt", v.evidenceCutoffAt);
}

void from_json(const Json& j, ActiveWorkItemStatusCorrection& v) {
    v.stableKey = json::require<std::string>(j, "stableKey");
    v.itemID = json::require<Uuid>(j, "itemID");
    v.title = json::require<std::string>(j, "title");
    v.status = json::require<ActiveWorkItemStatus>(j, "status");
    v.createdAt = json::require<StoredDate>(j, "createdAt");
    v.evidenceCutoffAt = json::require<StoredDate>(j, "evidenceCutoffAt");
}

}  // namespace quenby

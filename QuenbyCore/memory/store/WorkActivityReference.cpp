#include "QuenbyCore/memory/store/WorkActivityReference.h"

namespace quenby {

void to_json(Json& j, const WorkActivityReference& v) {
    j = Json::object();
    json::put(j, "memoryID", v.memoryID);
    json::put(j, "activityID", v.activityID);
}

void from_json(const Json& j, WorkActivityReference& v) {
    v.memoryID = json::require<Uuid>(j, "memoryID");
    v.activityID = json::require<std::string>(j, "activityID");
}

}  // namespace quenby

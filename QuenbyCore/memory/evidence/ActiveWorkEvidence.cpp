#include "QuenbyCore/memory/evidence/ActiveWorkEvidence.h"

namespace quenby {

void to_json(Json& j, const ActiveWorkEvidence& v) {
    j = Json::object();
    json::put(j, "memoryID", v.memoryID);
    json::put(j, "memoryResourcePath", v.memoryResourcePath);
    json::put(j, "windowStartedAt", v.windowStartedAt);
    json::put(j, "windowEndedAt", v.windowEndedAt);
    json::put(j, "title", v.title);
    json::put(j, "description", v.description);
    json::put(j, "sourceSegmentPaths", v.sourceSegmentPaths);
    json::put(j, "eventCount", v.eventCount);
    json::putOptional(j, "activityIDs", v.activityIDs);
}

void from_json(const Json& j, ActiveWorkEvidence& v) {
    v.memoryID = json::require<Uuid>(j, "memoryID");
    v.memoryResourcePath = json::require<std::string>(j, "memoryResourcePath");
    v.windowStartedAt = json::require<Timestamp>(j, "windowStartedAt");
    v.windowEndedAt = json::require<Timestamp>(j, "windowEndedAt");
    v.title = json::require<std::string>(j, "title");
    v.description = json::require<std::string>(j, "description");
    v.sourceSegmentPaths = json::require<std::vector<std::string>>(j, "sourceSegmentPaths");
    v.eventCount = json::require<int64_t>(j, "eventCount");
    v.activityIDs = json::optional<std::vector<std::string>>(j, "activityIDs");
}

}  // namespace quenby

#include "QuenbyCore/events/SegmentMetadata.h"

namespace quenby {

void to_json(Json& j, const SegmentMetadata& v) {
    j = Json::object();
    json::put(j, "schemaVersion", v.schemaVersion);
    json::put(j, "startedAt", v.startedAt);
    json::put(j, "endedAt", v.endedAt);
    json::put(j, "eventCount", v.eventCount);
    json::putOptional(j, "memoryEligibleEventCount", v.memoryEligibleEventCount);
}

void from_json(const Json& j, SegmentMetadata& v) {
    json::requireObject(j, "SegmentMetadata");
    v.schemaVersion = json::require<int64_t>(j, "schemaVersion");
    v.startedAt = json::require<Timestamp>(j, "startedAt");
    v.endedAt = json::require<Timestamp>(j, "endedAt");
    v.eventCount = json::require<int64_t>(j, "eventCount");
    v.memoryEligibleEventCount = json::optional<int64_t>(j, "memoryEligibleEventCount");
}

}  // namespace quenby

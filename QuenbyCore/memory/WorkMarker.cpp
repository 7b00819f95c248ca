#include "QuenbyCore/memory/WorkMarker.h"

namespace quenby {

void to_json(Json& j, const WorkMarker& v) {
    j = Json::object();
    json::put(j, "schemaVersion", v.schemaVersion);
    json::put(j, "id", v.id);
    json::put(j, "occurredAt", v.occurredAt);
    json::put(j, "observedAt", v.observedAt);
    json::putOptional(j, "application", v.application);
    json::putOptional(j, "window", v.window);
    json::put(j, "sourceEventIDs", v.sourceEventIDs);
    json::put(j, "revision", v.revision);
    json::putOptional(j, "cancelledAt", v.cancelledAt);
}

void from_json(const Json& j, WorkMarker& v) {
    json::requireObject(j, "WorkMarker");
    v.schemaVersion = json::require<int64_t>(j, "schemaVersion");
    v.id = json::require<Uuid>(j, "id");
    v.occurredAt = json::require<Timestamp>(j, "occurredAt");
    v.observedAt = json::require<Timestamp>(j, "observedAt");
    v.application = json::optional<ApplicationContext>(j, "application");
    v.window = json::optional<WindowContext>(j, "window");
    v.sourceEventIDs = json::require<std::vector<Uuid>>(j, "sourceEventIDs");
    v.revision = json::require<int64_t>(j, "revision");
    v.cancelledAt = json::optional<Timestamp>(j, "cancelledAt");
}

std::optional<std::string> MemoryWorkMarker::factParagraph() const {
    if (!observation || observation->empty()) return std::nullopt;
    return "标记附近的观察（" + formatISO8601(marker.occurredAt) + "）：" + *observation;
}

void to_json(Json& j, const MemoryWorkMarker& v) {
    j = Json::object();
    json::put(j, "marker", v.marker);
    json::putOptional(j, "observation", v.observation);
    json::put(j, "sourceEventIDs", v.sourceEventIDs);
}

void from_json(const Json& j, MemoryWorkMarker& v) {
    json::requireObject(j, "MemoryWorkMarker");
    v.marker = json::require<WorkMarker>(j, "marker");
    v.observation = json::optional<std::string>(j, "observation");
    v.sourceEventIDs = json::require<std::vector<Uuid>>(j, "sourceEventIDs");
}

}  // namespace quenby

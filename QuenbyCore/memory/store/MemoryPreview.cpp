#include "QuenbyCore/memory/store/MemoryPreview.h"

namespace quenby {

MemoryPreview::MemoryPreview(const MemoryResource& m)
    : id(m.id()),
      createdAt(m.createdAt()),
      windowStartedAt(m.windowStartedAt()),
      windowEndedAt(m.windowEndedAt()),
      granularity(m.granularity()),
      eventCount(m.eventCount()),
      title(m.title()),
      description(m.description()),
      applications(m.applications()),
      suggestion(m.suggestion()),
      resourceFilename(m.resourceFilename()) {}

void to_json(Json& j, const MemoryPreview& v) {
    j = Json::object();
    json::put(j, "id", v.id);
    json::put(j, "createdAt", v.createdAt);
    json::put(j, "windowStartedAt", v.windowStartedAt);
    json::put(j, "windowEndedAt", v.windowEndedAt);
    json::put(j, "granularity", v.granularity);
    json::put(j, "eventCount", v.eventCount);
    json::put(j, "title", v.title);
    json::put(j, "description", v.description);
    json::put(j, "applications", v.applications);
    json::putOptional(j, "suggestion", v.suggestion);
    json::put(j, "resourceFilename", v.resourceFilename);
}

void from_json(const Json& j, MemoryPreview& v) {
    json::requireObject(j, "MemoryPreview");
    v.id = json::require<Uuid>(j, "id");
    v.createdAt = json::require<Timestamp>(j, "createdAt");
    v.windowStartedAt = json::require<Timestamp>(j, "windowStartedAt");
    v.windowEndedAt = json::require<Timestamp>(j, "windowEndedAt");
    v.granularity = json::require<MemoryGranularity>(j, "granularity");
    v.eventCount = json::require<int64_t>(j, "eventCount");
    v.title = json::require<std::string>(j, "title");
    v.description = json::require<std::string>(j, "description");
    v.applications = json::require<std::vector<std::string>>(j, "applications");
    v.suggestion = json::optional<MemorySuggestion>(j, "suggestion");
    v.resourceFilename = json::require<std::string>(j, "resourceFilename");
}

}  // namespace quenby

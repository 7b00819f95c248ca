#include "QuenbyCore/memory/worker/MemorySourceVersion.h"

#include <algorithm>
#include <set>

#include "QuenbyCore/agents/ModelRequest.h"

namespace quenby::MemorySourceVersion {
namespace {

std::string fingerprintJSON(const Json& value) { return ModelRequest::digest(encodeCompact(value)); }

}  // namespace

std::string revision(const MemoryResource& memory) {
    Json record = Json::object();
    record["id"] = json::encodeValue(memory.id());
    record["start"] = json::encodeValue(memory.windowStartedAt());
    record["end"] = json::encodeValue(memory.windowEndedAt());
    record["granularity"] = json::encodeValue(memory.granularity());
    record["title"] = memory.title();
    record["description"] = memory.description();
    record["applications"] = memory.applications();
    record["markdown"] = memory.markdown();
    record["sourceEvents"] = json::encodeValue(memory.sourceEventIDs());
    record["sourceMemories"] = json::encodeValue(memory.sourceMemoryIDs());
    record["sourceSegments"] = memory.sourceSegmentPaths();
    record["sourceMemoryPaths"] = memory.sourceMemoryPaths();
    if (memory.workActivities() && !memory.workActivities()->empty())
        record["workActivities"] = json::encodeValue(*memory.workActivities());
    if (memory.workMarkers() && !memory.workMarkers()->empty())
        record["workMarkers"] = json::encodeValue(*memory.workMarkers());
    return fingerprintJSON(record);
}

std::string tenMinuteVersion(const std::vector<HistoryEvent>& events, const std::vector<MemoryResource>& previous,
                             const std::vector<WorkMarker>& markers) {
    std::vector<std::string> revisions;
    for (const auto& m : previous) revisions.push_back(revision(m));
    Json map = Json::object();
    map["events"] = ModelRequest::fingerprint(events);
    map["previous"] = ModelRequest::fingerprint(revisions);
    map["markers"] = ModelRequest::fingerprint(markers);
    return fingerprintJSON(map);
}

std::string sixHourVersion(const std::vector<MemoryResource>& children, const std::optional<MemoryResource>& previous) {
    std::vector<std::string> revisions;
    for (const auto& m : children) revisions.push_back(revision(m));
    Json map = Json::object();
    map["children"] = ModelRequest::fingerprint(revisions);
    map["previous"] = previous ? revision(*previous) : std::string("none");
    return fingerprintJSON(map);
}

std::vector<std::string> applications(const std::vector<HistoryEvent>& events) {
    std::set<std::string> names;
    for (const auto& e : events) {
        if (!e.application) continue;
        if (e.application->bundleIdentifier)
            names.insert(*e.application->bundleIdentifier);
        else if (e.application->name)
            names.insert(*e.application->name);
    }
    return {names.begin(), names.end()};
}

}  // namespace quenby::MemorySourceVersion

#include "QuenbyCore/activework/model/ActiveWorkEvidence.h"

#include <map>
#include <set>
#include <unordered_set>

namespace quenby {

std::vector<std::string> uniquePaths(const std::vector<std::string>& paths) {
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    for (const auto& p : paths)
        if (seen.insert(p).second) out.push_back(p);
    return out;
}

ActiveWorkEvidence ActiveWorkEvidence::make(Uuid memoryID, std::string memoryResourcePath, Timestamp windowStartedAt,
                                            Timestamp windowEndedAt, std::string title, std::string description,
                                            std::vector<std::string> sourceSegmentPaths, int64_t eventCount,
                                            std::optional<std::vector<std::string>> activityIDs) {
    return ActiveWorkEvidence{memoryID,
                              std::move(memoryResourcePath),
                              windowStartedAt,
                              windowEndedAt,
                              std::move(title),
                              std::move(description),
                              uniquePaths(sourceSegmentPaths),
                              eventCount,
                              std::move(activityIDs)};
}

std::vector<std::string> ActiveWorkEvidence::citationPaths() const {
    std::vector<std::string> all{memoryResourcePath};
    all.insert(all.end(), sourceSegmentPaths.begin(), sourceSegmentPaths.end());
    return uniquePaths(all);
}

std::vector<ActiveWorkEvidence> ActiveWorkEvidence::merged(const std::vector<ActiveWorkEvidence>& evidence) {
    std::vector<ActiveWorkEvidence> out;
    std::map<Uuid, size_t> position;
    for (const auto& e : evidence) {
        auto it = position.find(e.memoryID);
        if (it == position.end()) {
            position.emplace(e.memoryID, out.size());
            out.push_back(e);
            continue;
        }
        ActiveWorkEvidence& stored = out[it->second];
        if (!stored.activityIDs && !e.activityIDs) continue;
        std::set<std::string> united;
        if (stored.activityIDs) united.insert(stored.activityIDs->begin(), stored.activityIDs->end());
        if (e.activityIDs) united.insert(e.activityIDs->begin(), e.activityIDs->end());
        stored.sourceSegmentPaths = uniquePaths(stored.sourceSegmentPaths);
        stored.activityIDs = std::vector<std::string>(united.begin(), united.end());
    }
    return out;
}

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
    v.windowStartedAt = json::require<StoredDate>(j, "windowStartedAt");
    v.windowEndedAt = json::require<StoredDate>(j, "windowEndedAt");
    v.title = json::require<std::string>(j, "title");
    v.description = json::require<std::string>(j, "description");
    v.sourceSegmentPaths = json::require<std::vector<std::string>>(j, "sourceSegmentPaths");
    v.eventCount = json::require<int64_t>(j, "eventCount");
    v.activityIDs = json::optional<std::vector<std::string>>(j, "activityIDs");
}

}  // namespace quenby

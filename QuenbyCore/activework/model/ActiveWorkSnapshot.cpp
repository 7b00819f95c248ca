#include "QuenbyCore/activework/model/ActiveWorkSnapshot.h"

#include <set>

namespace quenby {

ActiveWorkSnapshot ActiveWorkSnapshot::make(int64_t schemaVersion, Timestamp generatedAt, std::string providerID,
                                            const std::vector<Uuid>& sourceMemoryIDs, Timestamp sourceWindowEndedAt,
                                            std::vector<ActiveWorkItem> workItems,
                                            std::optional<AmbrelSuggestion> suggestion,
                                            std::optional<ActiveWorkInferenceCoverage> inferenceCoverage) {
    return ActiveWorkSnapshot{schemaVersion,
                              generatedAt,
                              std::move(providerID),
                              uniqueIdentifiers(sourceMemoryIDs),
                              sourceWindowEndedAt,
                              std::move(workItems),
                              std::move(suggestion),
                              std::move(inferenceCoverage)};
}

size_t ActiveWorkSnapshot::evidenceCount() const {
    std::set<Uuid> memories;
    for (const auto& item : workItems)
        for (const auto& e : item.evidence) memories.insert(e.memoryID);
    return memories.size();
}

void to_json(Json& j, const ActiveWorkSnapshot& v) {
    j = Json::object();
    json::put(j, "schemaVersion", v.schemaVersion);
    json::put(j, "generatedAt", v.generatedAt);
    json::put(j, "providerID", v.providerID);
    json::put(j, "sourceMemoryIDs", v.sourceMemoryIDs);
    json::put(j, "sourceWindowEndedAt", v.sourceWindowEndedAt);
    json::put(j, "workItems", v.workItems);
    json::putOptional(j, "suggestion", v.suggestion);
    json::putOptional(j, "inferenceCoverage", v.inferenceCoverage);
}

void from_json(const Json& j, ActiveWorkSnapshot& v) {
    v.schemaVersion = json::require<int64_t>(j, "schemaVersion");
    v.generatedAt = json::require<StoredDate>(j, "generatedAt");
    v.providerID = json::require<std::string>(j, "providerID");
    v.sourceMemoryIDs = json::require<std::vector<Uuid>>(j, "sourceMemoryIDs");
    v.sourceWindowEndedAt = json::require<StoredDate>(j, "sourceWindowEndedAt");
    v.workItems = json::require<std::vector<ActiveWorkItem>>(j, "workItems");
    v.suggestion = json::optional<AmbrelSuggestion>(j, "suggestion");
    v.inferenceCoverage = json::optional<ActiveWorkInferenceCoverage>(j, "inferenceCoverage");
}

std::string encodeActiveWorkFile(const ActiveWorkSnapshot& snapshot) { return encodeJSON(snapshot, {.pretty = true}); }

ActiveWorkSnapshot decodeActiveWorkFile(std::string_view text) { return decodeJSON<ActiveWorkSnapshot>(text); }

}  // namespace quenby

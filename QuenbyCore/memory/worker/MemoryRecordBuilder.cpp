#include "QuenbyCore/memory/worker/MemoryRecordBuilder.h"

namespace quenby {

MemoryResource MemoryRecordBuilder::build(const MemoryWindow& window, const std::string& providerID,
                                          const ParsedMemoryResponse& reply,
                                          const std::vector<std::string>& fallbackApplications, Sources sources,
                                          Timestamp createdAt, const std::filesystem::path& resourcesURL) {
    MemoryResource::Fields f;
    f.id = sources.id ? *sources.id : Uuid::random();
    f.createdAt = createdAt;
    f.windowStartedAt = window.startedAt;
    f.windowEndedAt = window.endedAt;
    f.granularity = window.granularity;
    f.providerID = providerID;
    f.eventCount = sources.eventCount;
    f.title = reply.title;
    f.description = reply.description;
    f.applications = fallbackApplications.empty() ? reply.applications : fallbackApplications;
    f.suggestion = std::move(sources.suggestion);
    f.sourceEventIDs = std::move(sources.eventIDs);
    f.sourceSegmentPaths = std::move(sources.segmentPaths);
    for (const MemoryResource* cited : sources.citedMemories) {
        f.sourceMemoryIDs.push_back(cited->id());
        f.sourceMemoryPaths.push_back((resourcesURL / cited->resourceFilename()).string());
    }
    f.markdown = std::move(sources.markdown);
    f.resourceFilename = std::move(sources.resourceFilename);
    f.workActivities = std::move(sources.workActivities);
    f.workMarkers = std::move(sources.workMarkers);
    return MemoryResource(std::move(f));
}

}  // namespace quenby

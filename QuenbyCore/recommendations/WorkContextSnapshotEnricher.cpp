#include "QuenbyCore/recommendations/WorkContextSnapshotEnricher.h"

#include <algorithm>
#include <unordered_set>

#include "QuenbyCore/recommendations/WorkContextEvidenceIndex.h"

namespace quenby {

ActiveWorkSnapshot WorkContextSnapshotEnricher::enrich(const ActiveWorkSnapshot& snapshot,
                                                       const std::vector<MemoryResource>& memories,
                                                       const std::filesystem::path& segmentsFolder) {
    const WorkContextEvidenceIndex index(memories, segmentsFolder);
    std::unordered_set<Uuid> given;
    for (const auto& m : memories) given.insert(m.id());
    std::vector<ActiveWorkItem> items = snapshot.workItems;
    for (auto& item : items) {
        if (std::none_of(item.evidence.begin(), item.evidence.end(),
                         [&](const ActiveWorkEvidence& e) { return given.contains(e.memoryID); }))
            continue;
        std::vector<Uuid> evidenceIDs;
        for (const auto& e : item.evidence) evidenceIDs.push_back(e.memoryID);
        auto targets = index.targets(item.title, item.currentMilestone, item.evidenceSummary, evidenceIDs);
        item.contextTargets = targets.empty() ? std::nullopt : std::optional(std::move(targets));
    }
    return ActiveWorkSnapshot::make(snapshot.schemaVersion, snapshot.generatedAt, snapshot.providerID,
                                    snapshot.sourceMemoryIDs, snapshot.sourceWindowEndedAt, std::move(items),
                                    snapshot.suggestion, snapshot.inferenceCoverage);
}

}  // namespace quenby

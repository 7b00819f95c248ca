#pragma once

// Recomputes the context targets of the work items of a snapshot that cite
// any of the given memories. Reads segment files (see
// WorkContextEvidenceIndex); never on the main thread. Pure otherwise; never fails.

#include <filesystem>
#include <vector>

#include "QuenbyCore/activework/model/ActiveWorkSnapshot.h"
#include "QuenbyCore/memory/store/MemoryResource.h"

namespace quenby {

struct WorkContextSnapshotEnricher {
    // Items citing a given memory get the targets of all their evidence
    // memories the index holds (none when nothing qualifies); other items stay
    // as they are. Everything else of the snapshot is kept.
    static ActiveWorkSnapshot enrich(const ActiveWorkSnapshot& snapshot, const std::vector<MemoryResource>& memories,
                                     const std::filesystem::path& segmentsFolder);
};

}  // namespace quenby

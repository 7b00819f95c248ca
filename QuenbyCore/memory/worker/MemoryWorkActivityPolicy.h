#pragma once

// The work activities of a memory: validating an agent's proposals against
// the events its prompt offered, showing a memory's activities to the
// active-work agent, reading back which ones a work item cites, and merging a
// work item's evidence per memory. Pure functions; thread-safe; nothing throws.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QuenbyCore/foundation/Uuid.h"
#include "QuenbyCore/activework/model/ActiveWorkEvidence.h"
#include "QuenbyCore/memory/store/MemoryResource.h"
#include "QuenbyCore/memory/store/MemoryWorkActivity.h"
#include "QuenbyCore/memory/prompts/ParsedMemoryResponse.h"
#include "QuenbyCore/memory/store/WorkActivitySelection.h"

namespace quenby {

class MemoryWorkActivityPolicy {
public:
    static constexpr size_t maximumCandidates = 24;
    static constexpr size_t maximumEventsPerCandidate = 32;
    static constexpr size_t maximumPromptActivities = 24;
    static constexpr size_t promptSummaryCharacters = 140;
    static constexpr size_t promptBudgetBytes = 1800;

    // How an activity is shown to the active-work agent.
    struct PromptEntry {
        std::string id;
        std::string title;
        std::string summary;

        friend bool operator==(const PromptEntry&, const PromptEntry&) = default;
    };

    // The activities to store, in candidate order: of the first 24 candidates
    // those with a title, a summary, 1 to 32 cited events all allowed; events
    // cited by more than one kept candidate are removed from all of them, and a
    // candidate left without events is dropped.
    static std::vector<MemoryWorkActivity> resolve(const std::vector<MemoryWorkActivityCandidate>& candidates,
                                                   const std::set<Uuid>& allowedEventIDs);

    // The entries of a memory that fit the 1,800-byte budget, in stored order.
    static std::vector<PromptEntry> promptEntries(const MemoryResource& memory);

    // The accepted entries as a JSON array (keys id, title, summary; "<" and ">"
    // escaped as \u003c and \u003e), or "[]".
    static std::string promptActivities(const MemoryResource& memory);

    // The sorted activity ids an item cites in this memory: from the selection's
    // entry for the memory (limited to the activities shown), else from the
    // previous evidence; nullopt when the memory has no activities.
    static std::optional<std::vector<std::string>> selectedIDs(const std::optional<WorkActivitySelection>& selection,
                                                               const MemoryResource& memory,
                                                               const std::optional<ActiveWorkEvidence>& previous);

    // One evidence per memory, in order of first appearance, with the cited
    // activities united (the work-item model's own merge).
    static std::vector<ActiveWorkEvidence> mergeEvidence(const std::vector<ActiveWorkEvidence>& evidence) {
        return ActiveWorkEvidence::merged(evidence);
    }

    // The compact JSON array of the entries in declaration key order, "/" as "\/".
    static std::string encodeEntries(const std::vector<PromptEntry>& entries);
};

}  // namespace quenby

#pragma once

// One prepared active-work request: the plan, the memories its prompt
// supplies, the prompt, what it showed beside the memories, and whether a
// call is needed at all.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "QuenbyCore/activework/inference/ActiveWorkIncrementalPolicy.h"
#include "QuenbyCore/activework/markers/WorkMarkerInferencePolicy.h"
#include "QuenbyCore/activework/model/inference/ActiveWorkInferenceContext.h"
#include "QuenbyCore/events/HistoryEvent.h"

namespace quenby {

struct ActiveWorkIncrementalRequest {
    ActiveWorkIncrementalPlan plan;
    std::vector<MemoryResource> memories;  // the plan's and the context memories that fit
    std::string prompt;
    ActiveWorkInferenceContext context;
    std::string latestFingerprint;
    bool shouldCall = false;
    // Upper-case memory id -> digest of that memory's element in the prompt.
    std::map<std::string, std::string> suppliedContentSHA256;
    std::vector<WorkMarkerInferenceInput> workMarkerInputs;  // the markers offered
    std::optional<std::filesystem::path> workMarkerStoreURL;
    // Planned memories left for the next refresh because all of them would
    // not fit one prompt; they stay pending, neither reviewed nor archived.
    size_t deferredMemories = 0;

    static constexpr int64_t contextGrowthLimit = 32000;
    static constexpr int64_t observationMaximum = 6000;

    // Decides whether the agent must be called and builds the complete
    // prompt within 160,000 characters: the planned memories, the work
    // markers and context memories that fit, the latest observations. When
    // the planned memories alone do not fit, the oldest that fit are sent and
    // the rest wait for the next refresh; only a single memory too large for
    // any prompt throws incompleteDelta. Reads and writes nothing. Throws the
    // plan's errors, ActiveWorkIncrementalError (incompleteDelta,
    // invalidCatalog) and encoding errors.
    static ActiveWorkIncrementalRequest prepare(const std::vector<MemoryResource>& catalog,
                                                const std::optional<ActiveWorkSnapshot>& previous,
                                                const AmbrelPresentationState& presentation,
                                                const std::vector<HistoryEvent>& events, Timestamp now, bool force,
                                                const std::vector<markers::WorkMarker>& workMarkers,
                                                std::optional<std::filesystem::path> workMarkerStoreURL);
};

}  // namespace quenby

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
#include "QuenbyCore/activework/prompt/ActiveWorkPromptBuilder.h"
#include "QuenbyCore/connectors/ConnectorContext.h"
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

    static constexpr int64_t contextGrowthLimit = 32000;
    static constexpr int64_t observationMaximum = 6000;
    // Room kept for the memories to process before the previous snapshot
    // is made smaller: what their bodies share at most.
    static constexpr int64_t memoryEvidenceReserve =
        static_cast<int64_t>(ActiveWorkPromptBuilder::batchBodyCharacters);
    // Characters the observation quotes of the previous items share once the
    // previous snapshot has to be made smaller.
    static constexpr size_t previousQuoteCharacters = 16000;

    // Decides whether the agent must be called and builds the complete
    // prompt within 160,000 characters: the planned memories, the work
    // markers and context memories that fit, the latest observations.
    // When the previous snapshot leaves too little room for the planned
    // memories (up to memoryEvidenceReserve of them), it is made smaller in
    // this order until the prompt fits: its observation quotes share
    // previousQuoteCharacters, newest first; its oldest and least active
    // items are shown by key, title and status only; those are then left
    // out, oldest first. When the planned memories alone still do not fit,
    // the oldest that fit are sent and the rest wait for the next refresh
    // (they stay pending, neither reviewed nor archived). Only a call that
    // cannot fit even so throws incompleteDelta. The connector appendix goes
    // last; when it would take the planned prompt past the limit it is left
    // out together with its authorisation. Reads and writes nothing.
    // Throws the plan's errors, ActiveWorkIncrementalError (incompleteDelta,
    // invalidCatalog) and encoding errors.
    static ActiveWorkIncrementalRequest prepare(const std::vector<MemoryResource>& catalog,
                                                const std::optional<ActiveWorkSnapshot>& previous,
                                                const AmbrelPresentationState& presentation,
                                                const std::vector<HistoryEvent>& events, Timestamp now, bool force,
                                                const std::vector<markers::WorkMarker>& workMarkers,
                                                std::optional<std::filesystem::path> workMarkerStoreURL,
                                                const ConnectorContext& connectorContext = ConnectorContext::empty());
};

}  // namespace quenby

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
    // The memories to process keep room for up to memoryEvidenceReserve of
    // them; the fixed blocks (previous snapshot, item feedback, status
    // corrections, organisation, observations, connector appendix) share the
    // rest by the table in the source: each is promised up to its share in
    // that order, then takes what it needs of what the later promises leave.
    // A block given less than it needs is made smaller: the previous snapshot
    // shares its observation quotes (previousQuoteCharacters, newest first),
    // then shows its oldest and least active items by key, title and status
    // only, then leaves those out, oldest first; the user's decisions and the
    // organisation list those on the items the snapshot shows, then the most
    // recent, and leave the oldest out (they still apply to the reply); the
    // observations are sampled smaller; the connector appendix is left out
    // together with its authorisation. When the planned memories still do not
    // fit, the oldest that fit are sent and the rest wait for the next refresh
    // (they stay pending, neither reviewed nor archived). Only a call whose
    // first memory alone cannot fit throws incompleteDelta. Reads and writes
    // nothing. Throws the plan's errors, ActiveWorkIncrementalError
    // (incompleteDelta, invalidCatalog) and encoding errors.
    static ActiveWorkIncrementalRequest prepare(const std::vector<MemoryResource>& catalog,
                                                const std::optional<ActiveWorkSnapshot>& previous,
                                                const AmbrelPresentationState& presentation,
                                                const std::vector<HistoryEvent>& events, Timestamp now, bool force,
                                                const std::vector<markers::WorkMarker>& workMarkers,
                                                std::optional<std::filesystem::path> workMarkerStoreURL,
                                                const ConnectorContext& connectorContext = ConnectorContext::empty());
};

}  // namespace quenby

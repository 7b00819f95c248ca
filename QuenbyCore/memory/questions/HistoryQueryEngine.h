#pragma once

// HistoryQueryEngine: answers a free-form question over the local history. It
// resolves the question's period, picks 6-hour memories, 10-minute memories and
// raw events (search first, the period's latest memories when the search finds
// none in the period), runs one prompt through the model routing and returns
// the answer with the paths of its evidence. Nothing is written.
//
// Thread-safe: the engine's fields never change after construction. answer()
// blocks and takes a stop token.

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "QuenbyCore/agents/AgentBindingSettings.h"
#include "QuenbyCore/agents/CloudServices.h"
#include "QuenbyCore/agents/LocalAgentProvider.h"
#include "QuenbyCore/events/SegmentStore.h"
#include "QuenbyCore/foundation/Clock.h"
#include "QuenbyCore/memory/questions/HistoryAnswer.h"
#include "QuenbyCore/memory/questions/HistoryTimeRangeResolver.h"
#include "QuenbyCore/memory/store/MemoryStore.h"
#include "QuenbyCore/memory/worker/MemoryWorkPolicy.h"

namespace quenby {

class HistoryQueryEngine {
public:
    // The stores must outlive the engine. `provider`, when given, replaces the
    // selected agent; `cloud` is the data root's cloud service (never null).
    // `timeZoneID` names the calendar of "today" and "yesterday" (empty: the
    // user's current zone).
    HistoryQueryEngine(SegmentStore& segmentStore, MemoryStore& memoryStore,
                       std::shared_ptr<const LocalAgentProvider> provider, std::shared_ptr<CloudModelAccount> cloud,
                       const Clock& clock = SystemClock::shared(), std::string timeZoneID = {});
    HistoryQueryEngine(const HistoryQueryEngine&) = delete;
    HistoryQueryEngine& operator=(const HistoryQueryEngine&) = delete;

    // The answer to the trimmed question. Throws the policy's error, the
    // routing error (MemoryWorkerError::noAgentSelected for a selection naming no
    // agent), the stores' errors, MemoryWorkerError::noRelevantEvidence when no
    // memory and no event is found, the destination's error, and
    // CloudServiceError::authorizationChanged when the cloud account changed
    // while the job ran (the cloud result is then acknowledged as not applied).
    HistoryAnswer answer(std::string_view question, const AgentBindingSettings& settings, Timestamp now,
                         const MemoryWorkPolicy& workPolicy, std::stop_token stop = {});

private:
    std::vector<MemoryResource> memoriesFor(const std::string& question, const HistoryTimeRange& period,
                                            MemoryGranularity granularity, int64_t searchLimit,
                                            size_t fallbackCount);

    SegmentStore& segmentStore_;
    MemoryStore& memoryStore_;
    const std::shared_ptr<const LocalAgentProvider> providerOverride_;
    const std::shared_ptr<CloudModelAccount> cloud_;
    const Clock& clock_;
    const std::string timeZoneID_;
};

}  // namespace quenby

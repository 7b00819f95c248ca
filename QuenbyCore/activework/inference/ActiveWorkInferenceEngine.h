#pragma once

// One refresh of the user's active work items: loads the memories, the stored
// snapshot and presentation state, the raw events of the last 180 seconds and
// the work markers; lets the incremental request decide whether anything new
// must be read; sends at most one model request (none when nothing is due, the
// stored snapshot is then only projected to the present); and commits the
// parsed reply through the active-work store.
//
// One refresh at a time per engine: a second one started meanwhile fails at
// once with ActiveWorkIncrementalError::inferenceAlreadyRunning. Blocking;
// call it off the main thread. Errors of the stores, routing, work policy,
// request, runner and commit pass through unchanged; the engine adds only
// ActiveWorkInferenceError::noMemories, inferenceAlreadyRunning and
// ConnectorError::staleOperation (the prompt's connector appendix stopped being
// current before or while the agent ran). A cloud
// result is acknowledged as applied after its commit, as not applied when
// anything after it fails.

#include <atomic>
#include <filesystem>
#include <memory>
#include <stop_token>

#include "QuenbyCore/activework/ActiveWorkRefreshResult.h"
#include "QuenbyCore/activework/store/ActiveWorkStore.h"
#include "QuenbyCore/agents/AgentBindingSettingsStore.h"
#include "QuenbyCore/agents/CloudServices.h"
#include "QuenbyCore/agents/LocalAgentProvider.h"
#include "QuenbyCore/events/SegmentStore.h"
#include "QuenbyCore/foundation/Clock.h"
#include "QuenbyCore/memory/store/MemoryStore.h"
#include "QuenbyCore/memory/worker/MemoryWorkPolicy.h"

namespace quenby {

class ActiveWorkInferenceEngine {
public:
    static constexpr double observationWindow = 180;
    static constexpr const char* kPromptVersion = "active-work.mac.v1";
    static constexpr const char* kWorkMarkersFolder = "work-markers";
    static constexpr const char* kConnectorsFolder = "connectors";

    // The stores must outlive the engine. `providerOverride`, when given,
    // replaces the selected agent; `cloud` is the data root's cloud service.
    ActiveWorkInferenceEngine(MemoryStore& memoryStore, const AgentBindingSettingsStore& settingsStore,
                              ActiveWorkStore& activeWorkStore, SegmentStore& segmentStore,
                              std::shared_ptr<const LocalAgentProvider> providerOverride,
                              std::shared_ptr<CloudModelAccount> cloud, const Clock& clock = SystemClock::shared());
    virtual ~ActiveWorkInferenceEngine() = default;
    ActiveWorkInferenceEngine(const ActiveWorkInferenceEngine&) = delete;
    ActiveWorkInferenceEngine& operator=(const ActiveWorkInferenceEngine&) = delete;

    // `force`: call the agent even when nothing new is due. `now`: the time
    // the whole refresh reasons about.
    virtual ActiveWorkRefreshResult refreshWithChangesIfNeeded(bool force, Timestamp now,
                                                               const MemoryWorkPolicy& workPolicy,
                                                               std::stop_token stop = {});
    ActiveWorkSnapshot refreshIfNeeded(bool force, Timestamp now, const MemoryWorkPolicy& workPolicy,
                                       std::stop_token stop = {});

    bool isRefreshing() const { return refreshing_.load(); }

private:
    ActiveWorkRefreshResult refresh(bool force, Timestamp now, const MemoryWorkPolicy& workPolicy,
                                    std::stop_token stop);

    MemoryStore& memoryStore_;
    const AgentBindingSettingsStore& settingsStore_;
    ActiveWorkStore& activeWorkStore_;
    SegmentStore& segmentStore_;
    const std::shared_ptr<const LocalAgentProvider> providerOverride_;
    const std::shared_ptr<CloudModelAccount> cloud_;
    const Clock& clock_;
    std::atomic<bool> refreshing_{false};
};

}  // namespace quenby

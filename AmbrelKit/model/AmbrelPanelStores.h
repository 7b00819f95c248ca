#pragma once

// The panel's own store instances over the application's data files: the
// active-work store, and under the panel's inference engine its own memory,
// agent settings and event segment stores. The two sides share no store
// object; they meet through the files, the stores' notifications and the
// memory-folder watcher.

#include <filesystem>
#include <memory>
#include <optional>

#include "QuenbyCore/activework/inference/ActiveWorkInferenceEngine.h"
#include "QuenbyCore/activework/store/ActiveWorkStore.h"
#include "QuenbyCore/agents/AgentBindingSettingsStore.h"
#include "QuenbyCore/agents/CloudServices.h"
#include "QuenbyCore/events/SegmentStore.h"
#include "QuenbyCore/memory/store/MemoryStore.h"

namespace ambrel {

class AmbrelPanelStores {
public:
    static constexpr double segmentDuration = 600;

    // The standard folders of the data root; `testDataRoot` (non-empty) moves
    // only the active-work files. `cloud` is the data root's cloud account
    // service, which the engine's model routing consults.
    AmbrelPanelStores(std::shared_ptr<quenby::CloudModelAccount> cloud,
                      std::optional<std::filesystem::path> testDataRoot = testDataRootFromEnvironment());
    AmbrelPanelStores(const AmbrelPanelStores&) = delete;
    AmbrelPanelStores& operator=(const AmbrelPanelStores&) = delete;

    quenby::ActiveWorkStore& activeWorkStore() { return activeWorkStore_; }
    quenby::ActiveWorkInferenceEngine& inferenceEngine() { return engine_; }
    // The folder the panel watches for new memories.
    const std::filesystem::path& memoryFolder() const { return memoryStore_.rootURL(); }

    // "QUENBY_AMBREL_TEST_DATA_ROOT" when set and not empty.
    static std::optional<std::filesystem::path> testDataRootFromEnvironment();

private:
    quenby::ActiveWorkStore activeWorkStore_;
    quenby::MemoryStore memoryStore_;
    quenby::AgentBindingSettingsStore settingsStore_;
    quenby::SegmentStore segmentStore_;
    quenby::ActiveWorkInferenceEngine engine_;
};

}  // namespace ambrel

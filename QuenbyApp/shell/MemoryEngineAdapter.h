#pragma once

// The application's memory engine: the memory worker, the memory store, the
// history question engine and the agent settings store, with each background
// work policy read against the product's runtime switch.

#include "QuenbyApp/shell/MemoryEngine.h"
#include "QuenbyCore/agents/AgentBindingSettingsStore.h"
#include "QuenbyCore/capture/AmbrelRuntime.h"
#include "QuenbyCore/memory/questions/HistoryQueryEngine.h"
#include "QuenbyCore/memory/store/MemoryStore.h"
#include "QuenbyCore/memory/worker/MemoryWorker.h"

namespace quenby::app {

// Thread-safe as its parts are. Every reference must outlive the adapter.
class MemoryEngineAdapter final : public MemoryEngine {
public:
    MemoryEngineAdapter(MemoryWorker& worker, MemoryStore& store, HistoryQueryEngine& history,
                        AgentBindingSettingsStore& settingsStore, const AmbrelRuntime& runtime);

    std::vector<MemoryWindow> missingTenMinuteWindows(Timestamp now, Timestamp endingAtOrBefore, int64_t maximum,
                                                      const BackgroundWorkPolicy& policy,
                                                      std::stop_token stop) override;
    MemoryResource summarizeTenMinutes(const MemoryWindow& window, const AgentBindingSettings& settings, bool force,
                                       const BackgroundWorkPolicy& policy, std::stop_token stop) override;
    MemoryResource summarizeSixHours(const MemoryWindow& window, const AgentBindingSettings& settings, bool force,
                                     const BackgroundWorkPolicy& policy, std::stop_token stop) override;
    std::vector<MemoryWindow> staleSixHourWindows(Timestamp now, int64_t maximum, const BackgroundWorkPolicy& policy,
                                                  std::stop_token stop) override;
    std::vector<MemoryPreview> loadRecentPreviews(int64_t limit) override;
    HistoryAnswer answer(const std::string& question, const AgentBindingSettings& settings, Timestamp now,
                         const BackgroundWorkPolicy& policy, std::stop_token stop) override;
    void clearAllMemories() override;
    std::filesystem::path memoryFolder() const override;
    void saveSettings(const AgentBindingSettings& settings) override;
    void setOnMarkerLoadFailure(std::function<void(const std::string& description)> callback) override;

private:
    MemoryWorker& worker_;
    MemoryStore& store_;
    HistoryQueryEngine& history_;
    AgentBindingSettingsStore& settingsStore_;
    const AmbrelRuntime& runtime_;
};

}  // namespace quenby::app

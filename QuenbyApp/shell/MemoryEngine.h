#pragma once

// The blocking memory work the application model waits for: the worker's
// windows and summaries, the store's previews, the history question and the
// save of the agent settings. The model calls it away from the main thread;
// MemoryEngineAdapter binds it to the real engine, tests script it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "QuenbyCore/agents/AgentBindingSettings.h"
#include "QuenbyCore/capture/BackgroundWorkPolicy.h"
#include "QuenbyCore/events/MemoryWindow.h"
#include "QuenbyCore/memory/questions/HistoryAnswer.h"
#include "QuenbyCore/memory/store/MemoryPreview.h"
#include "QuenbyCore/memory/store/MemoryResource.h"

namespace quenby::app {

// Thread-safe: every function may be called from any thread and blocks. Each
// throws what the engine underneath throws (AutomaticWorkDeferred,
// CancellationError, MemoryWorkerError, the stores' and the model's errors).
class MemoryEngine {
public:
    virtual ~MemoryEngine() = default;

    // Completed recorded 10-minute windows without a memory, oldest first.
    virtual std::vector<MemoryWindow> missingTenMinuteWindows(Timestamp now, Timestamp endingAtOrBefore,
                                                              int64_t maximum, const BackgroundWorkPolicy& policy,
                                                              std::stop_token stop) = 0;
    // Builds, saves and returns the memory of one window.
    virtual MemoryResource summarizeTenMinutes(const MemoryWindow& window, const AgentBindingSettings& settings,
                                               bool force, const BackgroundWorkPolicy& policy,
                                               std::stop_token stop) = 0;
    virtual MemoryResource summarizeSixHours(const MemoryWindow& window, const AgentBindingSettings& settings,
                                             bool force, const BackgroundWorkPolicy& policy,
                                             std::stop_token stop) = 0;
    // 6-hour windows whose rollup no longer cites every 10-minute memory.
    virtual std::vector<MemoryWindow> staleSixHourWindows(Timestamp now, int64_t maximum,
                                                          const BackgroundWorkPolicy& policy,
                                                          std::stop_token stop) = 0;
    // The newest previews in store order, at most `limit`.
    virtual std::vector<MemoryPreview> loadRecentPreviews(int64_t limit) = 0;
    // The answer to a trimmed question.
    virtual HistoryAnswer answer(const std::string& question, const AgentBindingSettings& settings, Timestamp now,
                                 const BackgroundWorkPolicy& policy, std::stop_token stop) = 0;
    // Deletes the whole memory folder (memories, both indexes, the
    // instructions file); throws and posts nothing when that fails.
    virtual void clearAllMemories() = 0;
    // The memory folder. Reads nothing.
    virtual std::filesystem::path memoryFolder() const = 0;
    // Writes the agent settings file.
    virtual void saveSettings(const AgentBindingSettings& settings) = 0;
    // Told, on the worker's thread, when a pass could not read the work
    // markers and went on without them; the argument is the error's text.
    // Cleared (empty callback) before the receiver goes away.
    virtual void setOnMarkerLoadFailure(std::function<void(const std::string& description)> callback) = 0;
};

}  // namespace quenby::app

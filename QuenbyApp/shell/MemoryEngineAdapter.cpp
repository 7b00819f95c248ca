#include "QuenbyApp/shell/MemoryEngineAdapter.h"

namespace quenby::app {

MemoryEngineAdapter::MemoryEngineAdapter(MemoryWorker& worker, MemoryStore& store, HistoryQueryEngine& history,
                                         AgentBindingSettingsStore& settingsStore, const AmbrelRuntime& runtime)
    : worker_(worker), store_(store), history_(history), settingsStore_(settingsStore), runtime_(runtime) {}

std::vector<MemoryWindow> MemoryEngineAdapter::missingTenMinuteWindows(Timestamp now, Timestamp endingAtOrBefore,
                                                                       int64_t maximum,
                                                                       const BackgroundWorkPolicy& policy,
                                                                       std::stop_token stop) {
    const BackgroundWorkPolicyGate gate(policy, runtime_);
    return worker_.missingTenMinuteWindows(now, endingAtOrBefore, maximum, gate, stop);
}

MemoryResource MemoryEngineAdapter::summarizeTenMinutes(const MemoryWindow& window,
                                                        const AgentBindingSettings& settings, bool force,
                                                        const BackgroundWorkPolicy& policy, std::stop_token stop) {
    const BackgroundWorkPolicyGate gate(policy, runtime_);
    return worker_.summarizeTenMinutes(window, settings, force, gate, stop);
}

MemoryResource MemoryEngineAdapter::summarizeSixHours(const MemoryWindow& window, const AgentBindingSettings& settings,
                                                      bool force, const BackgroundWorkPolicy& policy,
                                                      std::stop_token stop) {
    const BackgroundWorkPolicyGate gate(policy, runtime_);
    return worker_.summarizeSixHours(window, settings, force, gate, stop);
}

std::vector<MemoryWindow> MemoryEngineAdapter::staleSixHourWindows(Timestamp now, int64_t maximum,
                                                                   const BackgroundWorkPolicy& policy,
                                                                   std::stop_token stop) {
    const BackgroundWorkPolicyGate gate(policy, runtime_);
    return worker_.staleSixHourWindows(now, maximum, gate, stop);
}

std::vector<MemoryPreview> MemoryEngineAdapter::loadRecentPreviews(int64_t limit) {
    return store_.loadRecentPreviews(limit);
}

HistoryAnswer MemoryEngineAdapter::answer(const std::string& question, const AgentBindingSettings& settings,
                                          Timestamp now, const BackgroundWorkPolicy& policy, std::stop_token stop) {
    const BackgroundWorkPolicyGate gate(policy, runtime_);
    return history_.answer(question, settings, now, gate, stop);
}

void MemoryEngineAdapter::clearAllMemories() { store_.clearAll(); }

std::filesystem::path MemoryEngineAdapter::memoryFolder() const { return store_.rootURL(); }

void MemoryEngineAdapter::saveSettings(const AgentBindingSettings& settings) { settingsStore_.save(settings); }

void MemoryEngineAdapter::setOnMarkerLoadFailure(std::function<void(const std::string&)> callback) {
    worker_.setMarkerLoadFailureHandler(std::move(callback));
}

}  // namespace quenby::app

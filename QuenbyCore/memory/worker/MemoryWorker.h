#pragma once

// MemoryWorker: produces memories. For one window it reads the recorded events,
// the user's work markers and earlier memories (or, for a rollup, the window's
// 10-minute memories), builds the prompt, runs it through the model routing
// with one format retry, and saves the parsed reply through the memory store. A
// cloud reply is saved only when its inputs are unchanged and under its commit
// authorization, and is then acknowledged as applied (not applied on failure).
//
// Every public function is thread-safe: apart from the marker failure handler
// (under its own lock) the worker's fields never change after construction,
// and each call is independent. Long calls block and take a stop
// token. Each pass writes once, at its end, and nothing when it fails; errors of
// the stores, the work policy and the model call pass through unchanged.

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "QuenbyCore/agents/AgentBindingSettingsStore.h"
#include "QuenbyCore/agents/CloudServices.h"
#include "QuenbyCore/agents/LocalAgentProvider.h"
#include "QuenbyCore/agents/ModelExecutionResult.h"
#include "QuenbyCore/agents/ModelRequest.h"
#include "QuenbyCore/events/MemoryWindow.h"
#include "QuenbyCore/events/SegmentStore.h"
#include "QuenbyCore/foundation/Clock.h"
#include "QuenbyCore/memory/store/MemoryStore.h"
#include "QuenbyCore/memory/prompts/ParsedMemoryResponse.h"
#include "QuenbyCore/memory/worker/MemorySchedule.h"
#include "QuenbyCore/memory/worker/MemoryWorkPolicy.h"
#include "QuenbyCore/markers/WorkMarkerSource.h"

namespace quenby {

class MemoryWorker {
public:
    // The least time-out, seconds, of a memory request on a local agent.
    static constexpr double generationTimeout = 10800;

    // The stores must outlive the worker. `provider`, when given,
    // replaces the selected agent for every request. `cloud` is the data root's
    // cloud service (never null). `markers` absent: no markers are known.
    MemoryWorker(SegmentStore& segmentStore, const AgentBindingSettingsStore& settingsStore,
                 MemoryStore& memoryStore, std::shared_ptr<const LocalAgentProvider> provider,
                 std::shared_ptr<CloudModelAccount> cloud,
                 std::shared_ptr<const WorkMarkerSource> markers = nullptr,
                 const Clock& clock = SystemClock::shared());
    MemoryWorker(const MemoryWorker&) = delete;
    MemoryWorker& operator=(const MemoryWorker&) = delete;

    // ---- Passes ----

    // The memory of a 10-minute window: the stored one unchanged when `force` is
    // false and it covers every selected marker, else a new one, saved. Throws
    // MemoryWorkerError::noEvents for a window without eligible events, the
    // policy's, routing's, store's and model's errors, invalidStructuredResponse
    // after the retry, ActiveWorkIncrementalError::staleSnapshot when a cloud
    // result's inputs changed, and the commit authorization's refusals.
    MemoryResource summarizeTenMinutes(const MemoryWindow& window, const std::optional<AgentBindingSettings>& settings,
                                       bool force, const MemoryWorkPolicy& workPolicy, std::stop_token stop = {});

    // summarizeTenMinutes over [from, to) unaligned and forced, under
    // `manualPolicy` (the manual policy, which checks the content
    // authorisation: observed content is never sent without it).
    MemoryResource summarize(Timestamp from, Timestamp to, const std::optional<AgentBindingSettings>& settings,
                             const MemoryWorkPolicy& manualPolicy, std::stop_token stop = {});

    // The rollup of a 6-hour window: the stored one unchanged when `force` is
    // false, else a new one citing every child, saved. Throws
    // MemoryWorkerError::noChildMemories and the errors of summarizeTenMinutes.
    MemoryResource summarizeSixHours(const MemoryWindow& window, const std::optional<AgentBindingSettings>& settings,
                                     bool force, const MemoryWorkPolicy& workPolicy, std::stop_token stop = {});

    // ---- Windows to summarise (read only) ----

    // Completed recorded 10-minute windows without a memory, or whose memory does
    // not hold every selected marker unchanged; ascending, at most `maximum`.
    // Throws the policy's and the stores' errors (a marker read failure only
    // loses marker staleness).
    std::vector<MemoryWindow> missingTenMinuteWindows(Timestamp now, Timestamp endingAtOrBefore, int64_t maximum,
                                                      const MemoryWorkPolicy& workPolicy,
                                                      std::stop_token stop = {});

    // Completed 6-hour windows with a 10-minute memory that their rollup does not
    // cite (or with no rollup); ascending, at most `maximum`.
    std::vector<MemoryWindow> staleSixHourWindows(Timestamp now, int64_t maximum,
                                                  const MemoryWorkPolicy& workPolicy, std::stop_token stop = {});

    // ---- Settings and structured replies (used by the passes) ----

    // The given settings, else the stored ones. Unless the cloud mode is selected
    // (and no provider override is given): ObservedContentNotAuthorizedError when
    // content sharing is off, MemoryWorkerError::noAgentSelected when the
    // selection names no agent.
    AgentBindingSettings resolvedSettings(const std::optional<AgentBindingSettings>& settings) const;

    // A copy with the time-out raised to generationTimeout when it is not larger.
    static LocalAgentConfiguration configurationForMemoryGeneration(LocalAgentConfiguration configuration);

    // One request on the routed destination, parsed; an undecodable local reply
    // (or a cloud report of invalid output) gets one retry with the format
    // reminder. An undecodable cloud reply is acknowledged as not applied.
    std::pair<ModelExecutionResult, ParsedMemoryResponse> structuredProviderResponse(
        const ModelRequest& request, const AgentBindingSettings& settings,
        const std::vector<std::string>& fallbackApplications,
        const std::map<std::string, Uuid>& sourceEventIDsByReference, const MemoryWorkPolicy& workPolicy,
        std::stop_token stop = {}) const;

    // "<prefix><start>:<end>" with both times as Unix seconds in their shortest
    // decimal form with a fraction part ("1714554000.0").
    static std::string operationID(std::string_view prefix, Timestamp start, Timestamp end);

    // ---- Failures the passes go on after ----

    // Told, on the pass's thread, each time the work markers cannot be read and
    // a pass goes on as if there were none; the argument is the error's text.
    using MarkerLoadFailureHandler = std::function<void(const std::string& description)>;
    // Thread-safe. A call of the previous handler in flight ends before this
    // returns, so a cleared handler is never called afterwards.
    void setMarkerLoadFailureHandler(MarkerLoadFailureHandler handler);

private:
    std::vector<WorkMarker> loadMarkers() const;
    // loadMarkers(), or none after telling the failure handler (and setting `failed`).
    std::vector<WorkMarker> loadMarkersOrNone(bool* failed = nullptr) const;
    // Builds the memory and saves it under the result's authorization, a cloud
    // result only while `currentSourceVersion()` still equals `sourceVersion`;
    // acknowledges the result as applied, or as not applied on any error.
    MemoryResource commit(const ModelExecutionResult& result, const std::string& sourceVersion,
                          const std::function<MemoryResource()>& build,
                          const std::function<std::string()>& currentSourceVersion);

    // The completed recorded windows among `recorded` that need a memory: none
    // with their start, or one not holding every selected marker unchanged;
    // ascending, one per start.
    std::vector<MemoryWindow> windowsNeedingMemory(const std::vector<MemoryWindow>& recorded,
                                                   const MemorySchedule::StartKeySet& summarizedKeys,
                                                   const std::vector<WorkMarker>& markers, Timestamp cutoff);

    SegmentStore& segmentStore_;
    const AgentBindingSettingsStore& settingsStore_;
    MemoryStore& memoryStore_;
    const std::shared_ptr<const LocalAgentProvider> providerOverride_;
    const std::shared_ptr<CloudModelAccount> cloud_;
    const std::shared_ptr<const WorkMarkerSource> markers_;
    const Clock& clock_;

    mutable std::mutex markerFailureMutex_;
    MarkerLoadFailureHandler markerFailureHandler_;

    // What the last search for windows needing a memory found, so the next
    // one looks again only at the windows that may have changed since: while
    // the catalog and the markers are the same, the recorded windows the
    // segment store reports as changed and those newly completed.
    struct MissingWindowsMemo {
        SegmentStore::KnownRecordedWindows recorded;
        uint64_t catalogRevision = 0;
        std::vector<WorkMarker> markers;
        MemorySchedule::StartKeySet summarizedKeys;
        std::vector<MemoryWindow> missing;  // ascending, every one
    };
    // Every stale 6-hour window up to `latest`, ascending.
    std::vector<MemoryWindow> staleSixHourWindowsOf(const MemoryWindow& latest);
    // Whether the one 6-hour window `w` is stale, as the whole walk would find it.
    bool isStaleSixHourWindow(const MemoryWindow& w, const MemoryWindow& latest);

    std::mutex missingMemoMutex_;
    std::optional<MissingWindowsMemo> missingMemo_;
    // Made before the memo's markers were read; while it sees no change they are still the stored ones.
    std::unique_ptr<WorkMarkerChanges> markerChanges_;

    // The last search for stale 6-hour windows, while the catalog and the latest window are the same.
    struct StaleRollupsMemo {
        uint64_t catalogRevision = 0;
        Timestamp latestEnd;
        std::vector<MemoryWindow> stale;  // ascending, every one
    };
    std::mutex staleMemoMutex_;
    std::optional<StaleRollupsMemo> staleMemo_;
};

}  // namespace quenby

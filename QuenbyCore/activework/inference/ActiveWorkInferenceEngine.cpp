#include "QuenbyCore/activework/inference/ActiveWorkInferenceEngine.h"

#include "QuenbyCore/activework/inference/ActiveWorkIncrementalRequest.h"
#include "QuenbyCore/activework/inference/ActiveWorkInferenceCommit.h"
#include "QuenbyCore/activework/inference/ActiveWorkInferenceRunner.h"
#include "QuenbyCore/activework/markers/WorkMarkerInferencePolicy.h"
#include "QuenbyCore/activework/reply/ActiveWorkInferenceError.h"
#include "QuenbyCore/agents/ModelExecutionRouter.h"
#include "QuenbyCore/capture/BackgroundWorkPolicy.h"
#include "QuenbyCore/connectors/ConnectorContext.h"
#include "QuenbyCore/foundation/Log.h"
#include "QuenbyCore/markers/WorkMarkerStore.h"

namespace quenby {
namespace {

// Clears the running flag on every way out.
class RefreshFlag {
public:
    explicit RefreshFlag(std::atomic<bool>& flag) : flag_(flag) {
        if (flag_.exchange(true)) throw ActiveWorkIncrementalError::inferenceAlreadyRunning();
    }
    ~RefreshFlag() { flag_.store(false); }
    RefreshFlag(const RefreshFlag&) = delete;
    RefreshFlag& operator=(const RefreshFlag&) = delete;

private:
    std::atomic<bool>& flag_;
};

// The seven-key fingerprint that names what a request was made from.
std::string sourceVersion(const ActiveWorkIncrementalRequest& request,
                          const std::optional<ActiveWorkSnapshot>& previous) {
    std::vector<markers::WorkMarker> offered;
    for (const auto& input : request.workMarkerInputs) offered.push_back(input.marker);
    std::map<std::string, std::string> source;
    source["memories"] = ActiveWorkIncrementalPolicy::fingerprint(request.plan.versions);
    source["supplied"] = ActiveWorkIncrementalPolicy::fingerprint(request.suppliedContentSHA256);
    source["previous"] = previous ? ActiveWorkIncrementalPolicy::fingerprint(previous->workItems)
                                  : ActiveWorkIncrementalPolicy::fingerprint(std::vector<ActiveWorkItem>{});
    source["feedback"] = request.plan.feedbackFingerprint;
    source["latest"] = request.latestFingerprint;
    source["markers"] = ActiveWorkIncrementalPolicy::fingerprint(offered);
    const auto& connector = request.context.connectorAuthorization;
    source["connector"] = connector ? connector->revision.string() + ":" + connector->contentDigest : "none";
    return ActiveWorkIncrementalPolicy::fingerprint(source);
}

}  // namespace

ActiveWorkInferenceEngine::ActiveWorkInferenceEngine(MemoryStore& memoryStore,
                                                     const AgentBindingSettingsStore& settingsStore,
                                                     ActiveWorkStore& activeWorkStore, SegmentStore& segmentStore,
                                                     std::shared_ptr<const LocalAgentProvider> providerOverride,
                                                     std::shared_ptr<CloudModelAccount> cloud, const Clock& clock)
    : memoryStore_(memoryStore),
      settingsStore_(settingsStore),
      activeWorkStore_(activeWorkStore),
      segmentStore_(segmentStore),
      providerOverride_(std::move(providerOverride)),
      cloud_(std::move(cloud)),
      clock_(clock) {}

ActiveWorkSnapshot ActiveWorkInferenceEngine::refreshIfNeeded(bool force, Timestamp now,
                                                              const MemoryWorkPolicy& workPolicy,
                                                              std::stop_token stop) {
    return refreshWithChangesIfNeeded(force, now, workPolicy, std::move(stop)).snapshot;
}

ActiveWorkRefreshResult ActiveWorkInferenceEngine::refreshWithChangesIfNeeded(bool force, Timestamp now,
                                                                              const MemoryWorkPolicy& workPolicy,
                                                                              std::stop_token stop) {
    RefreshFlag running(refreshing_);
    ActiveWorkRefreshResult result = refresh(force, now, workPolicy, std::move(stop));
    result.receivedAt = clock_.now();  // the engine's clock, which tests drive by hand
    return result;
}

ActiveWorkRefreshResult ActiveWorkInferenceEngine::refresh(bool force, Timestamp now,
                                                           const MemoryWorkPolicy& workPolicy, std::stop_token stop) {
    workPolicy.check(stop);
    const AgentBindingSettings settings = settingsStore_.load();
    const std::unique_ptr<ModelExecutionProvider> provider =
        ModelExecutionRouter::resolve(settings, cloud_, providerOverride_, false, stop);
    const std::optional<ActiveWorkSnapshot> previous = activeWorkStore_.loadSnapshot();
    const AmbrelPresentationState presentation = activeWorkStore_.loadPresentationState();
    const std::vector<MemoryResource> catalog = memoryStore_.loadInferenceCatalog();
    if (std::ranges::none_of(catalog, [&](const MemoryResource& m) {
            return ActiveWorkIncrementalPolicy::isEligible(m, now);
        }))
        throw ActiveWorkInferenceError::noMemories();
    workPolicy.check(stop);

    const std::vector<HistoryEvent> events = segmentStore_.loadEvents(now.addingSeconds(-observationWindow), now);

    // Markers that cannot be read only leave this refresh without markers.
    const std::filesystem::path markerRoot = segmentStore_.rootURL().parent_path() / kWorkMarkersFolder;
    markers::WorkMarkerStore markerStore(markerRoot);
    std::vector<markers::WorkMarker> workMarkers;
    try {
        workMarkers = markerStore.loadAll();
    } catch (const std::exception& e) {
        Logger("active-work").error("Work markers could not be read: " + privateValue(e.what()));
    }

    // The suite's appendix for the agent that will read the prompt; a state
    // that cannot be read only leaves this refresh without it.
    ConnectorContext connectorContext;
    try {
        const ConnectorStore connectorStore(segmentStore_.rootURL().parent_path() / kConnectorsFolder);
        connectorContext = ConnectorContext::load(connectorStore, provider->destinationID(), now);
    } catch (const std::exception& e) {
        Logger("active-work").error("Connector context could not be read: " + privateValue(e.what()));
    }

    const ActiveWorkIncrementalRequest request = ActiveWorkIncrementalRequest::prepare(
        catalog, previous, presentation, events, now, force, workMarkers, markerRoot, connectorContext);
    if (!request.shouldCall) {
        if (!previous) throw ActiveWorkIncrementalError::staleSnapshot();  // prepare always calls without one
        return ActiveWorkInferenceCommit::projectSnapshot(activeWorkStore_, *previous, now);
    }

    ActiveWorkInferenceRunner::Inputs inputs;
    inputs.memories = request.memories;
    for (const auto& memory : request.memories)
        inputs.paths[memory.id()] = memoryStore_.resourceURL(memory).string();
    inputs.previous = previous;
    inputs.presentation = presentation;
    inputs.generatedAt = now;
    inputs.inferenceContext = request.context;
    inputs.segmentsFolder = segmentStore_.segmentsDirectory();
    inputs.markerReviews = [](std::string_view json) { return WorkMarkerInferencePolicy::parse(json); };

    ModelRequest modelRequest;
    modelRequest.purpose = ModelPurpose::activeWork;
    modelRequest.operationID = ActiveWorkInferenceRunner::kOperation;
    modelRequest.sourceVersion = sourceVersion(request, previous);
    modelRequest.prompt = request.prompt;
    modelRequest.promptVersion = kPromptVersion;

    // The appendix is checked at the clock's time, not the refresh's.
    const auto& connector = request.context.connectorAuthorization;
    if (connector && !isCurrent(*connector, clock_.now())) throw ConnectorError::staleOperation();

    ActiveWorkInferenceRunner::Execution execution =
        ActiveWorkInferenceRunner::runExecution(modelRequest, inputs, *provider, workPolicy, stop);
    try {
        if (stop.stop_requested()) throw CancellationError();
        if (connector && !isCurrent(*connector, clock_.now())) throw ConnectorError::staleOperation();
        ActiveWorkRefreshResult result = ActiveWorkInferenceCommit::commitInference(
            activeWorkStore_, execution.result, request, execution.execution.authorization, clock_);
        execution.execution.acknowledge(true);
        return result;
    } catch (...) {
        execution.execution.acknowledge(false);
        throw;
    }
}

}  // namespace quenby

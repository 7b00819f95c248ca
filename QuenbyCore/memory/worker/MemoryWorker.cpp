#include "QuenbyCore/memory/worker/MemoryWorker.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "QuenbyCore/events/ObservationPolicy.h"
#include "QuenbyCore/activework/model/inference/ActiveWorkIncrementalError.h"
#include "QuenbyCore/memory/worker/CloudCommitAuthorization.h"
#include "QuenbyCore/memory/prompts/MemoryPrompts.h"
#include "QuenbyCore/memory/worker/MemoryRecordBuilder.h"
#include "QuenbyCore/memory/worker/MemorySourceVersion.h"
#include "QuenbyCore/memory/worker/MemoryWorkActivityPolicy.h"
#include "QuenbyCore/memory/worker/MemoryWorkMarkerPolicy.h"
#include "QuenbyCore/memory/worker/MemoryWorkerError.h"

namespace quenby {
namespace {

std::string shortestSeconds(double seconds) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

// Whether every selected marker equals the marker of one stored entry.
bool coversMarkers(const MemoryResource& memory, const std::vector<WorkMarker>& selected) {
    if (selected.empty()) return true;
    if (!memory.workMarkers() || memory.workMarkers()->empty()) return false;
    for (const auto& marker : selected) {
        const auto& stored = *memory.workMarkers();
        const bool found = std::any_of(stored.begin(), stored.end(),
                                       [&](const MemoryWorkMarker& m) { return m.marker == marker; });
        if (!found) return false;
    }
    return true;
}

// Runs `body`; on any error acknowledges the result as not applied first.
template <class Body>
auto acknowledgingFailure(const ModelExecutionResult& result, Body&& body) {
    try {
        return body();
    } catch (...) {
        result.acknowledge(false);
        throw;
    }
}

}  // namespace

MemoryWorker::MemoryWorker(SegmentStore& segmentStore, const AgentBindingSettingsStore& settingsStore,
                           MemoryStore& memoryStore, std::shared_ptr<const LocalAgentProvider> provider,
                           std::shared_ptr<CloudModelAccount> cloud,
                           std::shared_ptr<const WorkMarkerSource> markers, const Clock& clock)
    : segmentStore_(segmentStore),
      settingsStore_(settingsStore),
      memoryStore_(memoryStore),
      providerOverride_(std::move(provider)),
      cloud_(std::move(cloud)),
      markers_(std::move(markers)),
      clock_(clock) {}

std::string MemoryWorker::operationID(std::string_view prefix, Timestamp start, Timestamp end) {
    return std::string(prefix) + shortestSeconds(start.unixSeconds()) + ":" + shortestSeconds(end.unixSeconds());
}

std::vector<WorkMarker> MemoryWorker::loadMarkers() const { return markers_ ? markers_->loadAll() : std::vector<WorkMarker>{}; }

std::vector<WorkMarker> MemoryWorker::loadMarkersOrNone(bool* failed) const {
    std::string description;
    try {
        return loadMarkers();
    } catch (const std::exception& e) {
        description = e.what();
    } catch (...) {
        description = "unknown error";
    }
    if (failed) *failed = true;
    // Held while the handler runs, so a handler cleared by the setter is never called afterwards.
    std::lock_guard lock(markerFailureMutex_);
    if (markerFailureHandler_) markerFailureHandler_(description);
    return {};
}

void MemoryWorker::setMarkerLoadFailureHandler(MarkerLoadFailureHandler handler) {
    std::lock_guard lock(markerFailureMutex_);
    markerFailureHandler_ = std::move(handler);
}

MemoryResource MemoryWorker::commit(const ModelExecutionResult& result, const std::string& sourceVersion,
                                    const std::function<MemoryResource()>& build,
                                    const std::function<std::string()>& currentSourceVersion) {
    MemoryResource memory = acknowledgingFailure(result, [&] {
        MemoryResource built = build();
        // A cloud result is saved only when its inputs are still those it was asked about.
        if (result.isCloud() && currentSourceVersion() != sourceVersion)
            throw ActiveWorkIncrementalError::staleSnapshot();
        const auto authorization = CloudCommitAuthorization::make(result.authorization);
        memoryStore_.save(built, authorization.get());
        return built;
    });
    result.acknowledge(true);
    return memory;
}

MemoryResource MemoryWorker::summarize(Timestamp from, Timestamp to, const std::optional<AgentBindingSettings>& settings,
                                       const MemoryWorkPolicy& manualPolicy, std::stop_token stop) {
    return summarizeTenMinutes(MemoryWindow{MemoryGranularity::tenMinutes, from, to}, settings, true, manualPolicy,
                               stop);
}

MemoryResource MemoryWorker::summarizeTenMinutes(const MemoryWindow& window,
                                                 const std::optional<AgentBindingSettings>& settings, bool force,
                                                 const MemoryWorkPolicy& workPolicy, std::stop_token stop) {
    const Timestamp S = window.startedAt;
    const Timestamp E = window.endedAt;
    workPolicy.check(stop);
    const AgentBindingSettings resolved = resolvedSettings(settings);

    const std::vector<WorkMarker> allMarkers = loadMarkersOrNone();
    const auto selectedMarkers = MemoryWorkMarkerPolicy::selected(allMarkers, S, E);

    const auto stored = memoryStore_.existing(MemoryGranularity::tenMinutes, S, E);
    if (!force && stored && coversMarkers(*stored, selectedMarkers)) return *stored;

    workPolicy.check(stop);
    // One read of the window's files gives both the events and the evidence paths.
    auto range = segmentStore_.loadEventsWithEvidencePaths(S, E);
    const auto events = MemoryEvidencePolicy::eligibleEvents(range.events);
    range.events.clear();
    if (events.empty()) throw MemoryWorkerError::noEvents(S, E);
    const auto previous = memoryStore_.memories(S, MemoryGranularity::tenMinutes, 7);

    const auto requestData = MemoryPromptBuilder::buildTenMinuteRequest(events, S, E, previous, allMarkers);
    const auto fallbackApplications = MemorySourceVersion::applications(events);
    const std::string sourceVersion = MemorySourceVersion::tenMinuteVersion(events, previous, selectedMarkers);

    ModelRequest request;
    request.purpose = ModelPurpose::memoryTenMinutes;
    request.operationID = operationID("memory10:", S, E);
    request.sourceVersion = sourceVersion;
    request.prompt = requestData.prompt;
    request.promptVersion = "memory.10m.mac.v1";

    auto [result, parsed] = structuredProviderResponse(request, resolved, fallbackApplications,
                                                       requestData.sourceEventIDsByReference, workPolicy, stop);

    const auto build = [&] {
        std::set<Uuid> eligibleIDs;
        for (const auto& e : events) eligibleIDs.insert(e.id);
        std::set<Uuid> allowed;
        for (const auto& id : requestData.allowedEventIDs)
            if (eligibleIDs.count(id)) allowed.insert(id);
        auto resolvedMarkers = MemoryWorkMarkerPolicy::resolve(requestData.workMarkers, parsed.markerContexts, allowed);

        MemoryRecordBuilder::Sources sources;
        if (stored) {
            sources.id = stored->id();
            sources.resourceFilename = stored->resourceFilename();
        }
        sources.eventCount = static_cast<int64_t>(events.size());
        for (const auto& e : events) sources.eventIDs.push_back(e.id);
        sources.segmentPaths = range.evidencePaths;
        for (const auto& m : previous) sources.citedMemories.push_back(&m);
        sources.markdown = MemoryWorkMarkerPolicy::body(parsed.body, resolvedMarkers);
        sources.workActivities = MemoryWorkActivityPolicy::resolve(parsed.workActivities, allowed);
        if (!resolvedMarkers.empty()) sources.workMarkers = std::move(resolvedMarkers);
        return MemoryRecordBuilder::build(window, result.response.providerID, parsed, fallbackApplications,
                                          std::move(sources), clock_.now(), memoryStore_.resourcesURL());
    };
    // Unlike the first read, a marker failure here ends the pass: the check cannot tell.
    const auto currentSourceVersion = [&] {
        const auto freshEvents = MemoryEvidencePolicy::eligibleEvents(segmentStore_.loadEvents(S, E));
        const auto freshPrevious = memoryStore_.memories(S, MemoryGranularity::tenMinutes, 7);
        const auto freshMarkers = MemoryWorkMarkerPolicy::selected(loadMarkers(), S, E);
        return MemorySourceVersion::tenMinuteVersion(freshEvents, freshPrevious, freshMarkers);
    };
    return commit(result, sourceVersion, build, currentSourceVersion);
}

MemoryResource MemoryWorker::summarizeSixHours(const MemoryWindow& window,
                                               const std::optional<AgentBindingSettings>& settings, bool force,
                                               const MemoryWorkPolicy& workPolicy, std::stop_token stop) {
    const Timestamp S = window.startedAt;
    const Timestamp E = window.endedAt;
    workPolicy.check(stop);
    const AgentBindingSettings resolved = resolvedSettings(settings);
    if (!force) {
        if (auto stored = memoryStore_.existing(MemoryGranularity::sixHours, S, E)) return *stored;
    }
    workPolicy.check(stop);

    const auto children = memoryStore_.load(S, E, MemoryGranularity::tenMinutes);
    if (children.empty()) throw MemoryWorkerError::noChildMemories(S, E);
    auto previousRollup = [&]() -> std::optional<MemoryResource> {
        auto list = memoryStore_.memories(S, MemoryGranularity::sixHours, 1);
        if (list.empty()) return std::nullopt;
        return list.front();
    };
    const auto previous = previousRollup();

    const std::string prompt = MemoryPromptBuilder::buildSixHour(children, S, E, previous);
    std::set<std::string> applicationSet;
    for (const auto& c : children) applicationSet.insert(c.applications().begin(), c.applications().end());
    const std::vector<std::string> fallbackApplications(applicationSet.begin(), applicationSet.end());
    const std::string sourceVersion = MemorySourceVersion::sixHourVersion(children, previous);

    ModelRequest request;
    request.purpose = ModelPurpose::memorySixHours;
    request.operationID = operationID("memory6h:", S, E);
    request.sourceVersion = sourceVersion;
    request.prompt = prompt;
    request.promptVersion = "memory.6h.mac.v1";

    auto [result, parsed] =
        structuredProviderResponse(request, resolved, fallbackApplications, {}, workPolicy, stop);

    const auto build = [&] {
        MemoryRecordBuilder::Sources sources;
        sources.suggestion = parsed.suggestion;
        std::vector<MemoryWorkMarker> markers;
        for (const auto& c : children) {
            sources.eventCount += c.eventCount();
            sources.eventIDs.insert(sources.eventIDs.end(), c.sourceEventIDs().begin(), c.sourceEventIDs().end());
            sources.segmentPaths.insert(sources.segmentPaths.end(), c.sourceSegmentPaths().begin(),
                                        c.sourceSegmentPaths().end());
            sources.citedMemories.push_back(&c);
            if (c.workMarkers()) markers.insert(markers.end(), c.workMarkers()->begin(), c.workMarkers()->end());
        }
        sources.eventIDs = MemoryResource::unique(sources.eventIDs);
        sources.segmentPaths = MemoryResource::unique(sources.segmentPaths);
        if (previous) sources.citedMemories.push_back(&*previous);
        sources.markdown = parsed.body;
        sources.workMarkers = std::move(markers);
        return MemoryRecordBuilder::build(window, result.response.providerID, parsed, fallbackApplications,
                                          std::move(sources), clock_.now(), memoryStore_.resourcesURL());
    };
    const auto currentSourceVersion = [&] {
        return MemorySourceVersion::sixHourVersion(memoryStore_.load(S, E, MemoryGranularity::tenMinutes),
                                                   previousRollup());
    };
    return commit(result, sourceVersion, build, currentSourceVersion);
}

}  // namespace quenby

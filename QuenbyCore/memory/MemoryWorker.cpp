#include "QuenbyCore/memory/MemoryWorker.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "QuenbyCore/events/ObservationPolicy.h"
#include "QuenbyCore/memory/ActiveWorkIncrementalError.h"
#include "QuenbyCore/memory/CloudCommitAuthorization.h"
#include "QuenbyCore/memory/MemoryPrompts.h"
#include "QuenbyCore/memory/MemorySourceVersion.h"
#include "QuenbyCore/memory/MemoryWorkActivityPolicy.h"
#include "QuenbyCore/memory/MemoryWorkMarkerPolicy.h"
#include "QuenbyCore/memory/MemoryWorkerError.h"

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
                           std::shared_ptr<CloudAccountService> cloud,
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

std::string MemoryWorker::resourcePath(const MemoryResource& memory) const {
    return (memoryStore_.resourcesURL() / memory.resourceFilename()).string();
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

    std::vector<WorkMarker> allMarkers;
    try {
        allMarkers = loadMarkers();
    } catch (...) {
        allMarkers.clear();
    }
    const auto selectedMarkers = MemoryWorkMarkerPolicy::selected(allMarkers, S, E);

    const auto stored = memoryStore_.existing(MemoryGranularity::tenMinutes, S, E);
    if (!force && stored && coversMarkers(*stored, selectedMarkers)) return *stored;

    workPolicy.check(stop);
    const auto events = MemoryEvidencePolicy::eligibleEvents(segmentStore_.loadEvents(S, E));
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

    const MemoryResource memory = acknowledgingFailure(result, [&] {
        const auto segmentPaths = segmentStore_.evidencePaths(S, E);

        std::set<Uuid> eligibleIDs;
        for (const auto& e : events) eligibleIDs.insert(e.id);
        std::set<Uuid> allowed;
        for (const auto& id : requestData.allowedEventIDs)
            if (eligibleIDs.count(id)) allowed.insert(id);
        const auto resolvedMarkers =
            MemoryWorkMarkerPolicy::resolve(requestData.workMarkers, parsed.markerContexts, allowed);

        MemoryResource::Fields f;
        f.id = stored ? stored->id() : Uuid::random();
        f.createdAt = clock_.now();
        f.windowStartedAt = S;
        f.windowEndedAt = E;
        f.granularity = MemoryGranularity::tenMinutes;
        f.providerID = result.response.providerID;
        f.eventCount = static_cast<int64_t>(events.size());
        f.title = parsed.title;
        f.description = parsed.description;
        f.applications = fallbackApplications.empty() ? parsed.applications : fallbackApplications;
        for (const auto& e : events) f.sourceEventIDs.push_back(e.id);
        f.sourceSegmentPaths = segmentPaths;
        for (const auto& m : previous) {
            f.sourceMemoryIDs.push_back(m.id());
            f.sourceMemoryPaths.push_back(resourcePath(m));
        }
        f.markdown = MemoryWorkMarkerPolicy::body(parsed.body, resolvedMarkers);
        if (stored) f.resourceFilename = stored->resourceFilename();
        f.workActivities = MemoryWorkActivityPolicy::resolve(parsed.workActivities, allowed);
        if (!resolvedMarkers.empty()) f.workMarkers = resolvedMarkers;
        MemoryResource built(std::move(f));

        if (result.isCloud()) {
            const auto freshEvents = MemoryEvidencePolicy::eligibleEvents(segmentStore_.loadEvents(S, E));
            const auto freshPrevious = memoryStore_.memories(S, MemoryGranularity::tenMinutes, 7);
            const auto freshMarkers = MemoryWorkMarkerPolicy::selected(loadMarkers(), S, E);
            if (MemorySourceVersion::tenMinuteVersion(freshEvents, freshPrevious, freshMarkers) != sourceVersion)
                throw ActiveWorkIncrementalError::staleSnapshot();
        }
        const auto authorization = CloudCommitAuthorization::make(result.authorization);
        memoryStore_.save(built, authorization.get());
        return built;
    });
    result.acknowledge(true);
    return memory;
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

    MemoryResource::Fields f;
    f.id = Uuid::random();
    f.createdAt = clock_.now();
    f.windowStartedAt = S;
    f.windowEndedAt = E;
    f.granularity = MemoryGranularity::sixHours;
    f.providerID = result.response.providerID;
    f.title = parsed.title;
    f.description = parsed.description;
    f.applications = fallbackApplications.empty() ? parsed.applications : fallbackApplications;
    f.suggestion = parsed.suggestion;
    std::vector<MemoryWorkMarker> markers;
    for (const auto& c : children) {
        f.eventCount += c.eventCount();
        f.sourceEventIDs.insert(f.sourceEventIDs.end(), c.sourceEventIDs().begin(), c.sourceEventIDs().end());
        f.sourceSegmentPaths.insert(f.sourceSegmentPaths.end(), c.sourceSegmentPaths().begin(),
                                    c.sourceSegmentPaths().end());
        f.sourceMemoryIDs.push_back(c.id());
        f.sourceMemoryPaths.push_back(resourcePath(c));
        if (c.workMarkers()) markers.insert(markers.end(), c.workMarkers()->begin(), c.workMarkers()->end());
    }
    f.sourceEventIDs = MemoryResource::unique(f.sourceEventIDs);
    f.sourceSegmentPaths = MemoryResource::unique(f.sourceSegmentPaths);
    if (previous) {
        f.sourceMemoryIDs.push_back(previous->id());
        f.sourceMemoryPaths.push_back(resourcePath(*previous));
    }
    f.markdown = parsed.body;
    f.workMarkers = std::move(markers);
    const MemoryResource rollup(std::move(f));

    acknowledgingFailure(result, [&] {
        if (result.isCloud()) {
            const auto freshChildren = memoryStore_.load(S, E, MemoryGranularity::tenMinutes);
            if (MemorySourceVersion::sixHourVersion(freshChildren, previousRollup()) != sourceVersion)
                throw ActiveWorkIncrementalError::staleSnapshot();
        }
        const auto authorization = CloudCommitAuthorization::make(result.authorization);
        memoryStore_.save(rollup, authorization.get());
    });
    result.acknowledge(true);
    return rollup;
}

}  // namespace quenby

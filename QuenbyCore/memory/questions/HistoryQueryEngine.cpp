#include "QuenbyCore/memory/questions/HistoryQueryEngine.h"

#include <set>

#include "QuenbyCore/agents/ModelExecutionRouter.h"
#include "QuenbyCore/agents/ModelRequest.h"
#include "QuenbyCore/agents/ModelRoutingError.h"
#include "QuenbyCore/foundation/UnicodeText.h"
#include "QuenbyCore/memory/worker/CloudCommitAuthorization.h"
#include "QuenbyCore/memory/prompts/MemoryPrompts.h"
#include "QuenbyCore/memory/worker/MemorySourceVersion.h"
#include "QuenbyCore/memory/worker/MemoryWorkerError.h"

namespace quenby {

HistoryQueryEngine::HistoryQueryEngine(SegmentStore& segmentStore, MemoryStore& memoryStore,
                                       std::shared_ptr<const LocalAgentProvider> provider,
                                       std::shared_ptr<CloudModelAccount> cloud, const Clock& clock,
                                       std::string timeZoneID)
    : segmentStore_(segmentStore),
      memoryStore_(memoryStore),
      providerOverride_(std::move(provider)),
      cloud_(std::move(cloud)),
      clock_(clock),
      timeZoneID_(std::move(timeZoneID)) {}

std::vector<MemoryResource> HistoryQueryEngine::memoriesFor(const std::string& question,
                                                            const HistoryTimeRange& period,
                                                            MemoryGranularity granularity, int64_t searchLimit,
                                                            size_t fallbackCount) {
    std::vector<MemoryResource> kept;
    for (auto& hit : memoryStore_.search(question, {granularity}, searchLimit)) {
        const auto& m = hit.memory;
        // Touching windows count as overlapping.
        if (m.windowEndedAt() < period.startedAt || period.endedAt < m.windowStartedAt()) continue;
        kept.push_back(m);
    }
    if (!kept.empty()) return kept;
    auto loaded = memoryStore_.load(period.startedAt, period.endedAt, granularity);
    if (loaded.size() > fallbackCount) loaded.erase(loaded.begin(), loaded.end() - static_cast<long>(fallbackCount));
    return loaded;
}

HistoryAnswer HistoryQueryEngine::answer(std::string_view rawQuestion, const AgentBindingSettings& settings,
                                         Timestamp now, const MemoryWorkPolicy& workPolicy, std::stop_token stop) {
    workPolicy.check(stop);
    std::unique_ptr<ModelExecutionProvider> destination;
    try {
        destination = ModelExecutionRouter::resolve(settings, cloud_, providerOverride_, false, stop);
    } catch (const ModelRoutingError&) {
        throw MemoryWorkerError::noAgentSelected();
    }
    const std::string question = text::trimmed(rawQuestion);
    const HistoryTimeRange period = HistoryTimeRangeResolver::resolve(question, now, timeZoneID_);

    const auto broad = memoriesFor(question, period, MemoryGranularity::sixHours, 8, 6);
    const auto detailed = memoriesFor(question, period, MemoryGranularity::tenMinutes, 18, 12);
    const auto events = segmentStore_.searchEvents(question, period.startedAt, period.endedAt, 180);
    if (broad.empty() && detailed.empty() && events.empty()) throw MemoryWorkerError::noRelevantEvidence(question);

    const std::string prompt = MemoryPromptBuilder::buildHistoryAnswer(question, broad, detailed, events);
    std::vector<std::string> revisions;
    for (const auto* list : {&broad, &detailed})
        for (const auto& m : *list) revisions.push_back(MemorySourceVersion::revision(m));
    const std::string questionDigest = ModelRequest::digest(question);
    Json version = Json::object();
    version["question"] = questionDigest;
    version["memories"] = ModelRequest::fingerprint(revisions);
    version["events"] = ModelRequest::fingerprint(events);

    ModelRequest request;
    request.purpose = ModelPurpose::historyQuery;
    request.operationID = questionDigest;
    request.sourceVersion = ModelRequest::digest(encodeCompact(version));
    request.prompt = prompt;
    request.promptVersion = "history.mac.v1";

    workPolicy.checkBeforeRequest("history-query", destination->destinationID(), stop);
    const ModelExecutionResult result = destination->complete(request, stop);

    HistoryAnswer answer;
    try {
        std::vector<std::string> citations;
        std::set<Uuid> seen;
        std::vector<const MemoryResource*> memories;
        for (const auto* list : {&broad, &detailed})
            for (const auto& m : *list)
                if (seen.insert(m.id()).second) memories.push_back(&m);
        for (const auto* m : memories) citations.push_back(memoryStore_.resourceURL(*m).string());
        for (const auto* m : memories) {
            auto paths = m->sourceSegmentPaths();
            paths.insert(paths.end(), m->sourceMemoryPaths().begin(), m->sourceMemoryPaths().end());
            for (auto& p : MemoryResource::unique(paths)) citations.push_back(std::move(p));
        }
        if (!events.empty()) {
            // The range is half-open; reach just past the last event so its own
            // segment is cited too.
            auto paths = segmentStore_.evidencePaths(
                events.front().timestamp, Timestamp::fromMicroseconds(events.back().timestamp.microseconds() + 1));
            citations.insert(citations.end(), paths.begin(), paths.end());
        }
        if (result.authorization) result.authorization->check();

        answer.question = question;
        answer.markdown = text::trimmed(result.response.text);
        answer.providerID = result.response.providerID;
        answer.createdAt = clock_.now();
        answer.citationPaths = MemoryResource::unique(citations);
        answer.cloudAuthorization = CloudCommitAuthorization::make(result.authorization);
    } catch (...) {
        result.acknowledge(false);
        throw;
    }
    result.acknowledge(true);
    return answer;
}

}  // namespace quenby

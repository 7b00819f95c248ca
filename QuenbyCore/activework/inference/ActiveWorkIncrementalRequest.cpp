#include "QuenbyCore/activework/inference/ActiveWorkIncrementalRequest.h"

#include <algorithm>
#include <set>

#include "QuenbyCore/activework/prompt/ActiveWorkContextRecall.h"
#include "QuenbyCore/activework/prompt/ActiveWorkPromptBuilder.h"
#include "QuenbyCore/activework/prompt/LatestObservationSampler.h"
#include "QuenbyCore/foundation/Log.h"
#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby {
namespace {

using Policy = ActiveWorkIncrementalPolicy;

int64_t characters(std::string_view text) { return static_cast<int64_t>(text::characterCount(text)); }

// Renders prompts of one refresh: everything but the memory list, the marker
// inputs and the work-activities switch is fixed for the refresh.
class Renderer {
public:
    Renderer(const std::optional<ActiveWorkSnapshot>& previous, const AmbrelPresentationState& presentation,
             ActiveWorkPromptBuilder::Options options)
        : previous_(previous), presentation_(presentation), options_(std::move(options)) {}

    std::string appendix;  // the latest-observation appendix, once sampled

    std::string full(const std::vector<MemoryResource>& memories, const std::vector<WorkMarkerInferenceInput>& markers,
                     bool workActivities) const {
        ActiveWorkPromptBuilder::Options options = options_;
        options.includeWorkActivities = workActivities;
        std::string body =
            ActiveWorkPromptBuilder::build(memories, previous_, presentation_.itemDispositionsByStableKey,
                                           presentation_.itemStatusCorrectionsByStableKey,
                                           presentation_.recommendationRecords, options);
        return ActiveWorkPromptBuilder::assemble(std::move(body), previous_, presentation_,
                                                 WorkMarkerInferencePolicy::prompt(markers), appendix, "");
    }

private:
    const std::optional<ActiveWorkSnapshot>& previous_;
    const AmbrelPresentationState& presentation_;
    ActiveWorkPromptBuilder::Options options_;
};

std::vector<MemoryResource> chronologicalUnion(const std::vector<MemoryResource>& current,
                                               const std::vector<MemoryResource>& added) {
    std::vector<MemoryResource> list;
    std::set<Uuid> seen;
    for (const auto* source : {&current, &added})
        for (const auto& memory : *source)
            if (seen.insert(memory.id()).second) list.push_back(memory);
    std::ranges::stable_sort(list, Policy::chronological);
    return list;
}

}  // namespace

ActiveWorkIncrementalRequest ActiveWorkIncrementalRequest::prepare(
    const std::vector<MemoryResource>& catalog, const std::optional<ActiveWorkSnapshot>& previous,
    const AmbrelPresentationState& presentation, const std::vector<HistoryEvent>& events, Timestamp now, bool force,
    const std::vector<markers::WorkMarker>& workMarkers, std::optional<std::filesystem::path> workMarkerStoreURL) {
    ActiveWorkIncrementalRequest request;
    request.plan = Policy::plan(catalog, previous, presentation, now);
    request.workMarkerStoreURL = std::move(workMarkerStoreURL);

    const bool feedbackUnchanged = previous && previous->inferenceCoverage &&
                                   previous->inferenceCoverage->feedbackFingerprint == request.plan.feedbackFingerprint;
    request.shouldCall = force || request.plan.bootstrap || request.plan.hasNewMemories || !feedbackUnchanged;

    ActiveWorkContextRecall::Selection recall;
    if (request.shouldCall) recall = ActiveWorkContextRecall::select(request.plan.memories, previous, catalog, now);

    ActiveWorkPromptBuilder::Options options;
    options.memoryBodyBudget = ActiveWorkPromptBuilder::memoryBodyBudget(std::max<size_t>(1, request.plan.memories.size()));
    options.now = now;
    options.additionalContextTitles = recall.contextTitles;
    for (const auto& memory : request.plan.memories) options.pendingMemoryIDs.insert(memory.id());
    Renderer renderer(previous, presentation, options);

    const int64_t baseCharacters = characters(renderer.full(request.plan.memories, {}, false));
    const LatestObservationSampler::Sample sample =
        LatestObservationSampler::sample(events, now, baseCharacters, observationMaximum);
    renderer.appendix = sample.appendix;
    request.context.observations = sample.records;
    request.context.cutoff = now;
    request.context.includesWorkActivities = false;
    request.latestFingerprint = Policy::fingerprint(sample.records);

    std::vector<MemoryResource> current = request.plan.memories;
    std::string prompt = renderer.full(current, {}, false);
    // Memories of a later batch never come in as context: what is supplied
    // counts as reviewed, and these must still be read as new.
    std::set<Uuid> deferred;

    if (request.shouldCall) {
        const int64_t limit = Policy::maximumPromptCharacters;
        int64_t promptCharacters = characters(prompt);  // of the current prompt, counted once per rendering
        if (promptCharacters > limit) {
            // A backlog too large for one prompt goes in batches, oldest first:
            // the largest chronological prefix that fits (the body budget stays
            // the one planned for all of them), the rest on later refreshes.
            size_t fits = 0;
            size_t low = 1, high = current.size() - 1;
            std::string fitting;
            int64_t fittingCharacters = 0;
            while (low <= high) {
                const size_t middle = low + (high - low) / 2;
                std::vector<MemoryResource> prefix(current.begin(), current.begin() + static_cast<ptrdiff_t>(middle));
                std::string candidate = renderer.full(prefix, {}, false);
                const int64_t candidateCharacters = characters(candidate);
                if (candidateCharacters <= limit) {
                    fits = middle;
                    fitting = std::move(candidate);
                    fittingCharacters = candidateCharacters;
                    low = middle + 1;
                } else {
                    high = middle - 1;
                }
            }
            if (fits == 0) throw ActiveWorkIncrementalError::incompleteDelta(promptCharacters, limit);
            request.deferredMemories = current.size() - fits;
            for (size_t i = fits; i < current.size(); ++i) deferred.insert(current[i].id());
            Logger("active-work").notice("Pending memories split: " + std::to_string(fits) + " sent now, " +
                                         std::to_string(request.deferredMemories) + " left for the next refresh.");
            current.erase(current.begin() + static_cast<ptrdiff_t>(fits), current.end());
            request.plan.memories = current;
            prompt = std::move(fitting);
            promptCharacters = fittingCharacters;
        }

        // Markers, each with its memories, while the prompt stays within the limit.
        std::vector<WorkMarkerInferenceInput> offered;
        for (auto& candidate : WorkMarkerInferencePolicy::candidates(workMarkers, catalog, previous, now, force)) {
            if (std::ranges::any_of(candidate.memories, [&](const MemoryResource& m) { return deferred.contains(m.id()); }))
                continue;
            offered.push_back(candidate);
            std::vector<MemoryResource> list = chronologicalUnion(current, candidate.memories);
            std::string next = renderer.full(list, offered, false);
            const int64_t nextCharacters = characters(next);
            if (nextCharacters <= limit) {
                current = std::move(list);
                prompt = std::move(next);
                promptCharacters = nextCharacters;
            } else {
                offered.pop_back();
            }
        }
        request.workMarkerInputs = std::move(offered);

        // Context memories within both budgets; a later, smaller one may still fit.
        std::set<Uuid> present = deferred;
        for (const auto& memory : current) present.insert(memory.id());
        int64_t added = 0;
        for (const auto& memory : ActiveWorkContextRecall::interleave<MemoryResource>(
                 {Policy::contextMemories(request.plan, catalog, now), recall.memories})) {
            if (!present.insert(memory.id()).second) continue;
            std::vector<MemoryResource> list = chronologicalUnion(current, {memory});
            std::string next = renderer.full(list, request.workMarkerInputs, false);
            const int64_t nextCharacters = characters(next);
            const int64_t growth = nextCharacters - promptCharacters;
            if (nextCharacters <= limit && added + growth <= contextGrowthLimit) {
                current = std::move(list);
                prompt = std::move(next);
                promptCharacters = nextCharacters;
                added += growth;
            }
        }
    }

    std::string withActivities = renderer.full(current, request.workMarkerInputs, true);
    if (characters(withActivities) <= Policy::maximumPromptCharacters) {
        prompt = std::move(withActivities);
        request.context.includesWorkActivities = true;
    }

    for (const auto& [id, digest] : ActiveWorkPromptBuilder::memoryElementDigests(prompt)) {
        std::string key = id;
        std::ranges::transform(key, key.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        request.suppliedContentSHA256[key] = digest;
    }
    if (request.suppliedContentSHA256.size() != current.size()) throw ActiveWorkIncrementalError::invalidCatalog();

    request.memories = std::move(current);
    request.prompt = std::move(prompt);
    return request;
}

}  // namespace quenby

#include "QuenbyCore/activework/inference/ActiveWorkIncrementalPolicy.h"

#include <algorithm>
#include <set>

#include "QuenbyCore/activework/ActiveWorkDispositionPolicy.h"
#include "QuenbyCore/activework/ActiveWorkEvidenceExcerpt.h"
#include "QuenbyCore/activework/prompt/ActiveWorkEvidenceSelector.h"
#include "QuenbyCore/foundation/UnicodeText.h"
#include "QuenbyCore/memory/worker/MemorySourceVersion.h"

namespace quenby {
namespace {

using Policy = ActiveWorkIncrementalPolicy;

std::vector<MemoryResource> eligibleChronological(const std::vector<MemoryResource>& catalog, Timestamp now) {
    std::vector<MemoryResource> eligible;
    for (const auto& memory : catalog)
        if (Policy::isEligible(memory, now)) eligible.push_back(memory);
    std::ranges::stable_sort(eligible, Policy::chronological);
    return eligible;
}

}  // namespace

bool Policy::isEligible(const MemoryResource& memory, Timestamp now) {
    return memory.createdAt() <= now && memory.windowEndedAt() <= now;
}

bool Policy::chronological(const MemoryResource& a, const MemoryResource& b) {
    if (a.windowEndedAt() != b.windowEndedAt()) return a.windowEndedAt() < b.windowEndedAt();
    if (a.windowStartedAt() != b.windowStartedAt()) return a.windowStartedAt() < b.windowStartedAt();
    return a.id().string() < b.id().string();
}

std::string Policy::revision(const MemoryResource& memory) { return MemorySourceVersion::revision(memory); }

std::string Policy::feedbackFingerprint(const AmbrelPresentationState& presentation) {
    std::vector<AmbrelRecommendationRecord> rated;
    for (const auto& record : presentation.recommendationRecords)
        if (record.feedback) rated.push_back(record);
    Json feedback = Json::object();
    feedback["dispositions"] = json::encodeValue(presentation.itemDispositionsByStableKey);
    feedback["corrections"] = json::encodeValue(presentation.itemStatusCorrectionsByStableKey);
    feedback["attention"] = json::encodeValue(presentation.itemAttentionByStableKey);
    feedback["grouping"] = json::encodeValue(presentation.itemGroupingByStableKey);
    feedback["ratedRecommendations"] = json::encodeValue(rated);
    return fingerprint(feedback);
}

ActiveWorkIncrementalPlan Policy::plan(const std::vector<MemoryResource>& catalog,
                                       const std::optional<ActiveWorkSnapshot>& previous,
                                       const AmbrelPresentationState& presentation, Timestamp now) {
    // One bad memory rejects the catalog, eligible or not.
    std::set<Uuid> seen;
    for (const auto& memory : catalog) {
        if (!seen.insert(memory.id()).second || !(memory.windowStartedAt() < memory.windowEndedAt()))
            throw ActiveWorkIncrementalError::invalidCatalog();
    }
    const std::vector<MemoryResource> eligible = eligibleChronological(catalog, now);

    ActiveWorkIncrementalPlan plan;
    for (const auto& memory : eligible) plan.versions[memory.id().string()] = revision(memory);

    const ActiveWorkInferenceCoverage* coverage =
        previous && previous->inferenceCoverage ? &*previous->inferenceCoverage : nullptr;
    if (coverage && coverage->policyVersion != ActiveWorkInferenceCoverage::currentPolicyVersion)
        throw ActiveWorkIncrementalError::unsupportedCoverageVersion();
    plan.bootstrap = coverage == nullptr;

    if (plan.bootstrap) {
        std::vector<const ActiveWorkItem*> visible;
        if (previous)
            for (const auto& item : previous->workItems)
                if (ActiveWorkDispositionPolicy::isVisible(item, presentation.itemDispositionsByStableKey))
                    visible.push_back(&item);
        std::vector<std::string> titles;
        for (const auto* item : visible) titles.push_back(item->title);

        std::set<Uuid> selected;
        for (const auto& memory : ActiveWorkEvidenceSelector::select(eligible, titles)) selected.insert(memory.id());
        for (const auto* item : visible)
            for (const auto& evidence : item->evidence) selected.insert(evidence.memoryID);
        std::vector<MemoryResource> newestFirst = eligible;
        std::ranges::stable_sort(newestFirst, [](const MemoryResource& a, const MemoryResource& b) {
            return a.windowEndedAt() > b.windowEndedAt();
        });
        for (const auto& group : ActiveWorkEvidenceExcerpt::related(newestFirst, titles))
            for (const auto& memory : group) selected.insert(memory.id());

        for (const auto& memory : eligible) {
            if (selected.contains(memory.id()))
                plan.memories.push_back(memory);
            else
                plan.archiveVersions[memory.id().string()] = plan.versions[memory.id().string()];
        }
    } else {
        plan.archiveVersions = coverage->archiveVersions;
        for (const auto& memory : eligible) {
            const std::string id = memory.id().string();
            const std::string* before = nullptr;
            if (const auto found = coverage->reviewedVersions.find(id); found != coverage->reviewedVersions.end())
                before = &found->second;
            else if (const auto archived = coverage->archiveVersions.find(id);
                     archived != coverage->archiveVersions.end())
                before = &archived->second;
            if (!before || *before != plan.versions[id]) plan.memories.push_back(memory);
        }
    }

    plan.feedbackFingerprint = feedbackFingerprint(presentation);
    plan.hasNewMemories = !plan.memories.empty();
    plan.previous = previous;
    return plan;
}

std::vector<MemoryResource> Policy::contextMemories(const ActiveWorkIncrementalPlan& plan,
                                                    const std::vector<MemoryResource>& catalog, Timestamp now) {
    std::set<Uuid> planned;
    for (const auto& memory : plan.memories) planned.insert(memory.id());
    std::set<Uuid> unresolved;
    std::set<Uuid> cited;
    if (plan.previous) {
        if (const auto& coverage = plan.previous->inferenceCoverage)
            for (const auto& [key, ids] : coverage->unresolvedByKey) unresolved.insert(ids.begin(), ids.end());
        for (const auto& item : plan.previous->workItems)
            for (const auto& evidence : item.evidence) cited.insert(evidence.memoryID);
    }
    const MemoryResource* first = plan.memories.empty() ? nullptr : &plan.memories.front();

    std::vector<MemoryResource> candidates;
    for (const auto& memory : catalog)
        if (isEligible(memory, now)) candidates.push_back(memory);

    std::vector<const MemoryResource*> tenMinute;
    for (const auto& memory : candidates)
        if (memory.granularity() == MemoryGranularity::tenMinutes) tenMinute.push_back(&memory);
    std::ranges::stable_sort(tenMinute, [](const MemoryResource* a, const MemoryResource* b) {
        return chronological(*b, *a);
    });
    std::set<Uuid> latest;
    for (size_t i = 0; i < tenMinute.size() && i < 2; ++i) latest.insert(tenMinute[i]->id());

    auto directlyBeforeFirst = [&](const MemoryResource& memory) {
        return first && memory.windowEndedAt() == first->windowStartedAt();
    };
    std::vector<std::pair<int, MemoryResource>> ranked;
    for (const auto& memory : candidates) {
        const Uuid& id = memory.id();
        if (planned.contains(id)) continue;
        const bool before = memory.granularity() == MemoryGranularity::tenMinutes && directlyBeforeFirst(memory);
        const bool context = unresolved.contains(id) || latest.contains(id) ||
                             (plan.memories.empty() && cited.contains(id)) || before;
        if (!context) continue;
        const int rank = unresolved.contains(id) ? 0 : (latest.contains(id) || directlyBeforeFirst(memory)) ? 1 : 2;
        ranked.emplace_back(rank, memory);
    }
    std::ranges::stable_sort(ranked, [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return chronological(a.second, b.second);
    });
    std::vector<MemoryResource> result;
    result.reserve(ranked.size());
    for (auto& [rank, memory] : ranked) result.push_back(std::move(memory));
    return result;
}

ActiveWorkInferenceCoverage Policy::committedCoverage(const ActiveWorkIncrementalPlan& plan,
                                                      const std::vector<MemoryResource>& supplied,
                                                      const ActiveWorkInferenceResult& result,
                                                      const ActiveWorkSnapshot& snapshot,
                                                      const AmbrelPresentationState& presentation,
                                                      std::string_view prompt, const std::string& latestFingerprint,
                                                      const std::map<std::string, std::string>& suppliedContentSHA256) {
    ActiveWorkInferenceCoverage coverage = plan.previous && plan.previous->inferenceCoverage
                                               ? *plan.previous->inferenceCoverage
                                               : ActiveWorkInferenceCoverage();
    coverage.archiveVersions = plan.archiveVersions;
    coverage.generation += 1;
    coverage.feedbackFingerprint = plan.feedbackFingerprint;
    coverage.latestObservationFingerprint = latestFingerprint;

    std::map<std::string, std::string> suppliedVersions;
    for (const auto& memory : supplied) {
        const std::string id = memory.id().string();
        const auto version = plan.versions.find(id);
        if (version == plan.versions.end()) continue;
        suppliedVersions[id] = version->second;
        coverage.reviewedVersions[id] = version->second;
        coverage.archiveVersions.erase(id);
    }

    for (const auto& key : result.reconciledStableKeys)
        if (!result.unresolvedEvidenceByKey.contains(key)) coverage.unresolvedByKey.erase(key);
    for (const auto& [key, ids] : result.unresolvedEvidenceByKey) {
        auto& list = coverage.unresolvedByKey[key];
        std::set<std::string> texts;
        std::vector<Uuid> merged;
        for (const std::vector<Uuid>* source : std::initializer_list<const std::vector<Uuid>*>{&list, &ids})
            for (const auto& id : *source)
                if (texts.insert(id.string()).second) merged.push_back(id);
        std::ranges::sort(merged, [](const Uuid& a, const Uuid& b) { return a.string() < b.string(); });
        list = std::move(merged);
    }
    auto snapshotHolds = [&](const std::string& key) {
        return std::ranges::any_of(snapshot.workItems, [&](const ActiveWorkItem& item) { return item.stableKey == key; });
    };
    for (const auto& completion : result.inferredCompletions) {
        if (!snapshotHolds(completion.stableKey)) continue;  // carried out: nothing owed
        std::vector<Uuid> ids;
        for (const auto& evidence : completion.evidence) ids.push_back(evidence.memoryID);
        coverage.unresolvedByKey[completion.stableKey] = std::move(ids);
    }
    for (auto it = coverage.unresolvedByKey.begin(); it != coverage.unresolvedByKey.end();) {
        const auto disposition = presentation.itemDispositionsByStableKey.find(it->first);
        const bool drop = disposition != presentation.itemDispositionsByStableKey.end() &&
                          (disposition->second.kind == ActiveWorkItemDispositionKind::notAnItem ||
                           !snapshotHolds(it->first));
        it = drop ? coverage.unresolvedByKey.erase(it) : std::next(it);
    }

    ActiveWorkInferenceCoverage::Receipt receipt;
    receipt.id = Uuid::random();
    receipt.committedAt = snapshot.generatedAt;
    receipt.promptSHA256 = digest(prompt);
    receipt.promptCharacters = static_cast<int64_t>(text::characterCount(prompt));
    receipt.suppliedVersions = std::move(suppliedVersions);
    receipt.suppliedContentSHA256 = suppliedContentSHA256;
    receipt.providerRequestCount = 1;
    receipt.bootstrap = plan.bootstrap;
    coverage.receipt = std::move(receipt);
    return coverage;
}

}  // namespace quenby

#include "QuenbyCore/activework/ActiveWorkCompletionCommitPolicy.h"

#include <algorithm>

#include "QuenbyCore/activework/ActiveWorkDispositionPolicy.h"

namespace quenby {
namespace {

bool holdsKey(const std::vector<ActiveWorkItem>& items, const std::string& key) {
    return std::any_of(items.begin(), items.end(), [&](const ActiveWorkItem& i) { return i.stableKey == key; });
}

}  // namespace

ActiveWorkCompletionCommitPolicy::Outcome ActiveWorkCompletionCommitPolicy::apply(
    const ActiveWorkInferenceResult& result, const std::optional<ActiveWorkSnapshot>& previous,
    const AmbrelPresentationState& presentation) {
    AmbrelPresentationState p = presentation;
    std::vector<ActiveWorkItem> items = result.snapshot.workItems;
    for (const ActiveWorkItem& completed : result.inferredCompletions) {
        const std::string& key = completed.stableKey;
        const std::optional<ActiveWorkStateEvidence>& evidence = completed.stateEvidence;
        if (!evidence || evidence->kind == ActiveWorkStateEvidence::Kind::reopened) continue;

        const auto correction = p.itemStatusCorrectionsByStableKey.find(key);
        if (correction != p.itemStatusCorrectionsByStableKey.end()) {
            const Timestamp horizon =
                std::max<Timestamp>(correction->second.createdAt, correction->second.evidenceCutoffAt);
            if (!(evidence->windowEndedAt > horizon)) {
                // The user's correction is at least as recent: the item stays listed.
                // Never a second item of one key in the snapshot.
                if (holdsKey(items, key)) continue;
                ActiveWorkItem kept = completed;
                if (previous) {
                    const auto earlier =
                        std::find_if(previous->workItems.begin(), previous->workItems.end(),
                                     [&](const ActiveWorkItem& i) { return i.stableKey == key; });
                    if (earlier != previous->workItems.end()) kept = *earlier;
                }
                kept.status = canonical(correction->second.status);
                items.push_back(std::move(kept));
                continue;
            }
        }

        const auto disposition = p.itemDispositionsByStableKey.find(key);
        if (disposition != p.itemDispositionsByStableKey.end()) {
            if (disposition->second.kind == ActiveWorkItemDispositionKind::notAnItem) continue;
            const Timestamp horizon =
                std::max<Timestamp>(disposition->second.createdAt, disposition->second.evidenceCutoffAt);
            if (evidence->windowStartedAt < horizon) continue;  // the user's completion stands
        }

        ActiveWorkItemDisposition automatic;
        automatic.stableKey = key;
        automatic.itemID = completed.id;
        automatic.title = completed.title;
        automatic.kind = ActiveWorkItemDispositionKind::completed;
        automatic.createdAt = result.snapshot.generatedAt;
        automatic.evidenceCutoffAt = evidence->windowEndedAt;
        p.itemDispositionsByStableKey.insert_or_assign(key, std::move(automatic));
        p.completedItemSnapshotsByStableKey.insert_or_assign(key, completed);
    }
    const ActiveWorkSnapshot& s = result.snapshot;
    ActiveWorkSnapshot built = ActiveWorkSnapshot::make(s.schemaVersion, s.generatedAt, s.providerID,
                                                        s.sourceMemoryIDs, s.sourceWindowEndedAt, std::move(items),
                                                        s.suggestion, s.inferenceCoverage);
    ActiveWorkSnapshot shown = ActiveWorkDispositionPolicy::filtered(
        built, p.itemDispositionsByStableKey, p.itemStatusCorrectionsByStableKey, p.itemAttentionByStableKey,
        p.itemGroupingByStableKey);
    return {std::move(shown), std::move(p)};
}

}  // namespace quenby

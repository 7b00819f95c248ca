#include "QuenbyCore/activework/inference/ActiveWorkInferenceCommit.h"

#include <functional>
#include <set>

#include "QuenbyCore/activework/ActiveWorkCommittedChangePolicy.h"
#include "QuenbyCore/activework/ActiveWorkCompletionCommitPolicy.h"
#include "QuenbyCore/activework/ActiveWorkDispositionPolicy.h"
#include "QuenbyCore/activework/ActiveWorkLifecyclePolicy.h"
#include "QuenbyCore/activework/organization/ActiveWorkOrganizationPolicy.h"
#include "QuenbyCore/activework/store/ActiveWorkFolderLock.h"
#include "QuenbyCore/foundation/Clock.h"
#include "QuenbyCore/connectors/ConnectorContext.h"
#include "QuenbyCore/foundation/Log.h"
#include "QuenbyCore/markers/WorkMarkerStore.h"

namespace quenby {
namespace {

constexpr const char* kVanishedReadBack = "The active-work snapshot was written but is gone when read back";

// The snapshot as it reads back after a write of `written`. The write has
// landed, so a file gone by now (someone else's removal) does not undo it:
// the result is the written snapshot, marked so the caller records the fault.
ActiveWorkRefreshResult readBack(ActiveWorkStore& store, const ActiveWorkSnapshot& written,
                                 const std::function<std::vector<ActiveWorkCommittedChange>(
                                     const ActiveWorkSnapshot&)>& changes = {}) {
    std::optional<ActiveWorkSnapshot> stored = store.loadSnapshot();
    ActiveWorkRefreshResult result{stored ? std::move(*stored) : written, {}, Uuid::random(),
                                   SystemClock::shared().now()};
    if (!stored) {
        result.readBackFailure = kVanishedReadBack;
        Logger("active-work").error(kVanishedReadBack);
    }
    if (changes) result.changes = changes(result.snapshot);
    return result;
}

// Moves the entry under `from` to `to` unless the one already there is not older.
template <typename Value, typename Time>
void moveEntry(std::map<std::string, Value>& map, const std::string& from, const std::string& to, Time time,
               const std::function<void(Value&)>& rewrite = {}) {
    auto found = map.find(from);
    if (found == map.end()) return;
    Value moved = std::move(found->second);
    map.erase(found);
    if (rewrite) rewrite(moved);
    if (const auto existing = map.find(to); existing != map.end() && !(time(existing->second) < time(moved))) return;
    map.insert_or_assign(to, std::move(moved));
}

}  // namespace

AmbrelPresentationState ActiveWorkInferenceCommit::migratedPresentationState(
    const AmbrelPresentationState& state, const std::map<std::string, std::string>& aliases,
    const std::vector<ActiveWorkItem>& workItems) {
    AmbrelPresentationState p = state;
    std::map<std::string, const ActiveWorkItem*> byKey;
    for (const auto& item : workItems) byKey.emplace(item.stableKey, &item);  // the first of a repeated key

    for (const auto& alias : aliases) {
        // Named copies, not structured bindings: the lambdas below capture them.
        const std::string& from = alias.first;
        const std::string& to = alias.second;
        if (from == to) continue;
        const auto target = byKey.find(to);
        if (target == byKey.end()) continue;
        const ActiveWorkItem& n = *target->second;

        moveEntry<ActiveWorkAttention>(p.itemAttentionByStableKey, from, to,
                                       [](const ActiveWorkAttention& a) { return Timestamp(a.decidedAt); });
        moveEntry<ActiveWorkGrouping>(p.itemGroupingByStableKey, from, to,
                                      [](const ActiveWorkGrouping& g) { return Timestamp(g.decidedAt); });
        for (auto& [key, grouping] : p.itemGroupingByStableKey)
            if (grouping.parentKey == from) grouping.parentKey = to;
        moveEntry<ActiveWorkItemDisposition>(
            p.itemDispositionsByStableKey, from, to,
            [](const ActiveWorkItemDisposition& d) { return Timestamp(d.createdAt); },
            [&](ActiveWorkItemDisposition& d) {
                d.stableKey = to;
                d.itemID = n.id;
                d.title = n.title;
            });
        moveEntry<ActiveWorkItemStatusCorrection>(
            p.itemStatusCorrectionsByStableKey, from, to,
            [](const ActiveWorkItemStatusCorrection& c) { return Timestamp(c.createdAt); },
            [&](ActiveWorkItemStatusCorrection& c) {
                c.stableKey = to;
                c.itemID = n.id;
                c.title = n.title;
            });
        if (auto completed = p.completedItemSnapshotsByStableKey.find(from);
            completed != p.completedItemSnapshotsByStableKey.end()) {
            ActiveWorkItem item = std::move(completed->second);
            p.completedItemSnapshotsByStableKey.erase(completed);
            if (!p.completedItemSnapshotsByStableKey.contains(to)) {
                item.stableKey = to;
                item.title = n.title;
                p.completedItemSnapshotsByStableKey.emplace(to, std::move(item));
            }
        }
    }
    return p;
}

ActiveWorkRefreshResult ActiveWorkInferenceCommit::projectSnapshot(ActiveWorkStore& store,
                                                                   const ActiveWorkSnapshot& expected, Timestamp now) {
    ActiveWorkFolderLock lock(store.rootURL(), true);
    const std::optional<ActiveWorkSnapshot> stored = store.loadSnapshot();
    if (!stored || *stored != expected) throw ActiveWorkIncrementalError::staleSnapshot();
    const AmbrelPresentationState loaded = store.loadPresentationState();
    AmbrelPresentationState p = loaded;
    const ActiveWorkSnapshot timed = ActiveWorkLifecyclePolicy::applyingTimeTransitions(*stored, now);
    const ActiveWorkSnapshot filtered =
        ActiveWorkDispositionPolicy::filtered(timed, p.itemDispositionsByStableKey, p.itemStatusCorrectionsByStableKey,
                                              p.itemAttentionByStableKey, p.itemGroupingByStableKey);
    std::set<std::string> unresolved;
    if (stored->inferenceCoverage)
        for (const auto& [key, ids] : stored->inferenceCoverage->unresolvedByKey) unresolved.insert(key);
    const ActiveWorkSnapshot reconciled = ActiveWorkOrganizationPolicy::reconcile(
        filtered, &*stored, p, store.loadEffectiveUsage(), now, unresolved);
    if (reconciled != *stored || p != loaded) store.saveInferenceState(reconciled, p, {});
    return readBack(store, reconciled);
}

namespace {

ActiveWorkRefreshResult commitAuthorized(ActiveWorkStore& store, const ActiveWorkInferenceResult& result,
                                         const ActiveWorkIncrementalRequest& request) {
    ActiveWorkFolderLock lock(store.rootURL(), true);
    const std::optional<ActiveWorkSnapshot>& previous = request.plan.previous;
    const std::optional<ActiveWorkSnapshot> stored = store.loadSnapshot();
    if (stored.has_value() != previous.has_value() || (stored && *stored != *previous))
        throw ActiveWorkIncrementalError::staleSnapshot();

    const AmbrelPresentationState loaded = store.loadPresentationState();
    const AmbrelPresentationState migrated = ActiveWorkInferenceCommit::migratedPresentationState(
        loaded, result.stableKeyAliases, result.snapshot.workItems);
    // Named members, not a structured binding: the lambda below captures them.
    auto outcome = ActiveWorkCompletionCommitPolicy::apply(result, previous, migrated);
    const ActiveWorkSnapshot& applied = outcome.snapshot;
    AmbrelPresentationState& presentation = outcome.presentation;
    const std::set<std::string> unreconciled(result.unreconciledStableKeys.begin(), result.unreconciledStableKeys.end());
    ActiveWorkSnapshot committed =
        ActiveWorkOrganizationPolicy::reconcile(applied, previous ? &*previous : nullptr, presentation,
                                                store.loadEffectiveUsage(), result.snapshot.generatedAt, unreconciled);
    ActiveWorkInferenceCoverage coverage = ActiveWorkIncrementalPolicy::committedCoverage(
        request.plan, request.memories, result, committed, presentation, request.prompt, request.latestFingerprint,
        request.suppliedContentSHA256);
    if (!request.workMarkerInputs.empty()) {
        std::map<std::string, WorkMarkerReview> previousReviews;
        if (previous && previous->inferenceCoverage && previous->inferenceCoverage->markerReviews)
            previousReviews = *previous->inferenceCoverage->markerReviews;
        coverage.markerReviews = WorkMarkerInferencePolicy::committed(
            request.workMarkerInputs, result.markerReviews, committed, presentation, result.stableKeyAliases,
            previousReviews);
    }
    // Feedback that arrived while the agent ran keeps the plan's fingerprint,
    // so the next refresh sees it as new and calls again.
    if (ActiveWorkIncrementalPolicy::feedbackFingerprint(loaded) == request.plan.feedbackFingerprint)
        coverage.feedbackFingerprint = ActiveWorkIncrementalPolicy::feedbackFingerprint(presentation);
    committed.inferenceCoverage = std::move(coverage);

    store.saveInferenceState(committed, presentation, result.stableKeyAliases);
    return readBack(store, committed, [&](const ActiveWorkSnapshot& readSnapshot) {
        return ActiveWorkCommittedChangePolicy::changes(result, previous, migrated, readSnapshot, presentation);
    });
}

}  // namespace

ActiveWorkRefreshResult ActiveWorkInferenceCommit::commitInference(
    ActiveWorkStore& store, const ActiveWorkInferenceResult& result, const ActiveWorkIncrementalRequest& request,
    const std::optional<ModelCommitAuthorization>& authorization, const Clock& clock) {
    // Locks in one order: the cloud guard, the connector state, the marker
    // records, the active-work folder. No connector save can fall between the
    // currency check and the write.
    return ModelCommitAuthorization::withValidity(authorization, [&] {
        std::lock_guard connectorLock(ConnectorStore::lock());
        if (request.context.connectorAuthorization && !isCurrent(*request.context.connectorAuthorization, clock.now()))
            throw ConnectorError::staleOperation();
        if (!request.workMarkerStoreURL || request.workMarkerInputs.empty())
            return commitAuthorized(store, result, request);
        std::vector<markers::WorkMarker> offered;
        for (const auto& input : request.workMarkerInputs) offered.push_back(input.marker);
        const markers::WorkMarkerStore markerStore(*request.workMarkerStoreURL);
        return markerStore.withUnchanged(offered, [&] { return commitAuthorized(store, result, request); });
    });
}

std::optional<ActiveWorkSnapshot> ActiveWorkInferenceCommit::restoreItemInSnapshot(ActiveWorkStore& store,
                                                                                  const ActiveWorkItem& item) {
    ActiveWorkFolderLock lock(store.rootURL(), true);
    std::optional<ActiveWorkSnapshot> stored = store.loadSnapshot();
    if (!stored) return std::nullopt;
    for (const auto& existing : stored->workItems)
        if (existing.stableKey == item.stableKey) return stored;
    ActiveWorkSnapshot restored = *stored;
    restored.workItems.insert(restored.workItems.begin(), item);
    store.saveSnapshot(restored);
    return store.loadSnapshot();
}

}  // namespace quenby

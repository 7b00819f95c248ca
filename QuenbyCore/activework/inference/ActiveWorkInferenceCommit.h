#pragma once

// Turns the outcome of one refresh into stored state: the projection of the
// stored snapshot when no call was needed, and the commit of a parsed reply,
// which goes ahead only when nothing it depends on changed while the agent
// ran (the stored snapshot, the cloud account, the work markers). Each runs
// under the active-work folder lock from its first read to its last write, so
// a decision the user takes meanwhile is never reverted, and returns the
// snapshot as it reads back (the one written, with `readBackFailure` set,
// when the file is gone by then: the write still counts). Errors: ActiveWorkIncrementalError::staleSnapshot,
// CloudServiceError, ConnectorError (staleOperation), WorkMarkerError (staleMarker), and the store's file and
// decoder errors; every check comes before the first write.

#include <map>
#include <optional>
#include <string>

#include "QuenbyCore/activework/ActiveWorkRefreshResult.h"
#include "QuenbyCore/activework/inference/ActiveWorkIncrementalRequest.h"
#include "QuenbyCore/activework/store/ActiveWorkStore.h"
#include "QuenbyCore/agents/CloudAuthorizationGuard.h"
#include "QuenbyCore/foundation/Clock.h"

namespace quenby {

struct ActiveWorkInferenceCommit {
    // Brings `expected` (what the caller last read) up to date with time, the
    // user's decisions and the organisation rules; writes only on a change.
    static ActiveWorkRefreshResult projectSnapshot(ActiveWorkStore& store, const ActiveWorkSnapshot& expected,
                                                   Timestamp now);

    // Commits a parsed reply planned by `request`; a cloud reply only while
    // its authorisation holds (and at most once per result key), and a reply
    // to a prompt with a connector appendix only while that appendix is
    // current at `clock`'s time (else ConnectorError::staleOperation).
    static ActiveWorkRefreshResult commitInference(ActiveWorkStore& store, const ActiveWorkInferenceResult& result,
                                                   const ActiveWorkIncrementalRequest& request,
                                                   const std::optional<ModelCommitAuthorization>& authorization,
                                                   const Clock& clock = SystemClock::shared());

    // Puts a completed item back first into the stored snapshot unless it is
    // there; nothing without a snapshot.
    static std::optional<ActiveWorkSnapshot> restoreItemInSnapshot(ActiveWorkStore& store, const ActiveWorkItem& item);

    // The user's decisions follow the items the reply renamed.
    static AmbrelPresentationState migratedPresentationState(const AmbrelPresentationState& state,
                                                             const std::map<std::string, std::string>& aliases,
                                                             const std::vector<ActiveWorkItem>& workItems);
};

}  // namespace quenby

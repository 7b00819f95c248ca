#pragma once

// What one refresh returns: the snapshot as stored afterwards and what the
// commit changed. Never stored.

#include <vector>

#include "QuenbyCore/activework/ActiveWorkCommittedChange.h"
#include "QuenbyCore/activework/model/ActiveWorkSnapshot.h"

namespace quenby {

struct ActiveWorkRefreshResult {
    ActiveWorkSnapshot snapshot;
    std::vector<ActiveWorkCommittedChange> changes;  // empty without a model call
    Uuid commitID;                                   // new for every result
    Timestamp receivedAt;

    friend bool operator==(const ActiveWorkRefreshResult&, const ActiveWorkRefreshResult&) = default;
};

}  // namespace quenby

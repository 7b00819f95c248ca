#pragma once

// What one refresh returns: the snapshot as stored afterwards and what the
// commit changed. Never stored.

#include <optional>
#include <string>
#include <vector>

#include "QuenbyCore/activework/ActiveWorkCommittedChange.h"
#include "QuenbyCore/activework/model/ActiveWorkSnapshot.h"

namespace quenby {

struct ActiveWorkRefreshResult {
    ActiveWorkSnapshot snapshot;
    std::vector<ActiveWorkCommittedChange> changes;  // empty without a model call
    Uuid commitID;                                   // new for every result
    Timestamp receivedAt;
    // Set when the write succeeded but reading it back found no file: the
    // snapshot is then the one written, and this says what went wrong so the
    // caller can record it.
    std::optional<std::string> readBackFailure;

    friend bool operator==(const ActiveWorkRefreshResult&, const ActiveWorkRefreshResult&) = default;
};

}  // namespace quenby

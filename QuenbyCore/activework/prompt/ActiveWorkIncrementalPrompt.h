#pragma once

// The previous snapshot as the active-work agent sees it in an incremental
// request: one compact JSON array, one object per work item with what the
// agent needs to continue the item (key, title, status, milestone, dates,
// cited memories with their windows, latest observation quotes, goal and its
// revision) and none of the user-side bookkeeping. Pure; thread-safe.

#include <string>

#include "QuenbyCore/activework/model/ActiveWorkSnapshot.h"

namespace quenby {

struct ActiveWorkIncrementalPrompt {
    // Told to the agent when the items cannot be encoded.
    static constexpr const char* unavailableText = "(unavailable; do not infer completion)";

    // Every item in the snapshot's order, keys sorted, absent optionals left
    // out, times in whole seconds UTC, identifiers upper case, "<" and ">"
    // written as \u003c and \u003e; legacy statuses shown as "progressing".
    // `unavailableText` on an encoding failure. Never throws.
    static std::string previous(const ActiveWorkSnapshot& snapshot);
};

}  // namespace quenby

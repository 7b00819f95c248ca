#pragma once

#include "QuenbyCore/activework/model/ActiveWorkSnapshot.h"

namespace quenby {

// Statuses of a snapshot projected without a new inference: the legacy
// "to_resume" and "paused" become "progressing"; time alone changes nothing.
struct ActiveWorkLifecyclePolicy {
    static ActiveWorkItemStatus projectedStatus(ActiveWorkItemStatus status, Timestamp lastMeaningfulActivityAt,
                                                Timestamp now);
    static ActiveWorkSnapshot applyingTimeTransitions(const ActiveWorkSnapshot& snapshot, Timestamp now);
};

}  // namespace quenby

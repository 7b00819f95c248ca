#pragma once

// How long a return briefing has still to stay visibly on screen. The panel
// starts counting by setting `startedAt` and resets the clock by setting
// `remaining` and clearing `startedAt`. Plain value.

#include <optional>

#include "QuenbyCore/foundation/Timestamp.h"

namespace quenby {

struct ReturnBriefingDwellClock {
    static constexpr double briefingDwell = 36;

    double remaining = briefingDwell;       // seconds still owed
    std::optional<Timestamp> startedAt;     // start of the visible stretch counted; none while paused

    // Takes the visible stretch since `startedAt` off `remaining` (a stretch
    // that ends before it starts counts as nothing; `remaining` stops at 0)
    // and stops counting. A paused clock stays as it is.
    void pause(Timestamp now);

    friend bool operator==(const ReturnBriefingDwellClock&, const ReturnBriefingDwellClock&) = default;
};

}  // namespace quenby

#include "QuenbyCore/delivery/ReturnBriefingDwellClock.h"

#include <algorithm>

namespace quenby {

void ReturnBriefingDwellClock::pause(Timestamp now) {
    if (startedAt) remaining = std::max(0.0, remaining - std::max(0.0, now.secondsSince(*startedAt)));
    startedAt.reset();
}

}  // namespace quenby

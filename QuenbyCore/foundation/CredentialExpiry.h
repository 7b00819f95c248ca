#pragma once

#include "QuenbyCore/foundation/Timestamp.h"

namespace quenby {

// The ends a credential's expiry is held between, in seconds since 2001-01-01:
// the year 1 and the year 4001. No token lives anywhere near either, and both
// stay writable dates.
inline constexpr double kDistantPastReferenceSeconds = -63'114'076'800.0;
inline constexpr double kDistantFutureReferenceSeconds = 63'113'904'000.0;

// `seconds` (a lifetime from a service's reply) after `t`, held between those ends.
inline Timestamp credentialExpiry(Timestamp t, double seconds) {
    const double reference = t.referenceSeconds() + seconds;
    if (!(reference < kDistantFutureReferenceSeconds))
        return Timestamp::fromReferenceSeconds(kDistantFutureReferenceSeconds);
    if (!(reference > kDistantPastReferenceSeconds))
        return Timestamp::fromReferenceSeconds(kDistantPastReferenceSeconds);
    return t.addingSeconds(seconds);
}

}  // namespace quenby

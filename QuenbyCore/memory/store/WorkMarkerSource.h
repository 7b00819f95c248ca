#pragma once

// What memory generation reads of the user's work markers: every marker
// record, read under the marker store's process-wide lock. The work-marker
// subsystem's store implements it.

#include <vector>

#include "QuenbyCore/memory/store/WorkMarker.h"

namespace quenby {

class WorkMarkerSource {
public:
    virtual ~WorkMarkerSource() = default;
    // Every stored marker. Throws when a record cannot be read or decoded.
    // Thread-safe.
    virtual std::vector<WorkMarker> loadAll() const = 0;
};

}  // namespace quenby

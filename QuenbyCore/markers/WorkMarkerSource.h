#pragma once

// What memory generation reads of the user's work markers: every marker
// record, read under the marker store's process-wide lock. WorkMarkerStore
// implements it; tests give a scripted source.

#include <vector>

#include "QuenbyCore/markers/WorkMarker.h"

namespace quenby {

class WorkMarkerSource {
public:
    virtual ~WorkMarkerSource() = default;
    // Every stored marker. Throws when the records cannot be listed.
    // Thread-safe.
    virtual std::vector<markers::WorkMarker> loadAll() const = 0;
};

}  // namespace quenby

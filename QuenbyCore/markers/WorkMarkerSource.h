#pragma once

// What memory generation reads of the user's work markers: every marker
// record, read under the marker store's process-wide lock. WorkMarkerStore
// implements it; tests give a scripted source.

#include <memory>
#include <vector>

#include "QuenbyCore/markers/WorkMarker.h"

namespace quenby {

// Whether the stored markers may have changed, so that a caller that keeps
// what it read need not read every record again on each pass. Not
// thread-safe.
class WorkMarkerChanges {
public:
    virtual ~WorkMarkerChanges() = default;
    // False only when no record can have changed since the watch was made or
    // last asked; when it says true, read the markers after asking.
    virtual bool changed() = 0;
};

class WorkMarkerSource {
public:
    virtual ~WorkMarkerSource() = default;
    // Every stored marker. Throws when the records cannot be listed.
    // Thread-safe.
    virtual std::vector<markers::WorkMarker> loadAll() const = 0;
    // A watch of the records, made before reading them; null when this
    // source cannot tell, so callers read on every pass.
    virtual std::unique_ptr<WorkMarkerChanges> watchChanges() const { return nullptr; }
};

}  // namespace quenby

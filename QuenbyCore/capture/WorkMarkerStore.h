#pragma once

// The work-marker store: one pretty JSON file per marker, named by its id
// (upper-case UUID) with ".json", in the folder "records" under the root.

#include <filesystem>

#include "QuenbyCore/capture/WorkMarker.h"
#include "QuenbyCore/capture/WorkMarkerError.h"
#include "QuenbyCore/foundation/NotificationCenter.h"

namespace quenby::markers {

// Thread-safe: insertions take the process-wide lock of the records folder.
// Virtual so that callers can be tested with a failing store.
class WorkMarkerStore {
public:
    static constexpr const char* didChange = notifications::workMarkersDidChange;

    // Touches no file. `center` must outlive the store.
    explicit WorkMarkerStore(std::filesystem::path rootURL, NotificationCenter& center = NotificationCenter::shared());
    virtual ~WorkMarkerStore() = default;
    WorkMarkerStore(const WorkMarkerStore&) = delete;
    WorkMarkerStore& operator=(const WorkMarkerStore&) = delete;

    const std::filesystem::path& rootURL() const { return rootURL_; }
    std::filesystem::path recordsDirectory() const { return rootURL_ / "records"; }
    std::filesystem::path recordURL(const Uuid& id) const;

    // Stores a new marker. Throws WorkMarkerError(staleMarker) when a record
    // with its id exists; otherwise creates the records folder (0700) and
    // writes the file atomically (0600), throwing encoding and file-system
    // errors. On success only, posts `didChange` with the root's path after
    // the lock is released.
    virtual void insert(const WorkMarker& marker);

private:
    const std::filesystem::path rootURL_;
    NotificationCenter& center_;
};

}  // namespace quenby::markers

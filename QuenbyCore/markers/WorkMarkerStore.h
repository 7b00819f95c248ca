#pragma once

// The work-marker store: one pretty JSON file per marker, named by its id
// (upper-case UUID) with ".json", in the folder "records" under the root. It
// caches nothing: every call reads the records afresh.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "QuenbyCore/foundation/NotificationCenter.h"
#include "QuenbyCore/markers/WorkMarker.h"
#include "QuenbyCore/markers/WorkMarkerError.h"
#include "QuenbyCore/markers/WorkMarkerSource.h"

namespace quenby::markers {

// Thread-safe: every operation holds the process-wide recursive lock of the
// records folder for its whole read-modify-write, so all stores over one
// folder are serialised. That lock is taken before the active-work store's
// work-history lock, never after. Virtual so that callers can be tested with
// a failing store.
class WorkMarkerStore : public WorkMarkerSource {
public:
    static constexpr const char* didChange = notifications::workMarkersDidChange;
    // Far above any record: one window's names, title and address.
    static constexpr uint64_t kMaxRecordBytes = 1u << 20;

    // Touches no file. `center` must outlive the store.
    explicit WorkMarkerStore(std::filesystem::path rootURL, NotificationCenter& center = NotificationCenter::shared());
    ~WorkMarkerStore() override = default;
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

    // Every stored marker, by occurredAt then id text. No records folder: none.
    // A listing failure is thrown; one record that cannot be read, decoded or
    // breaks the record rules (schema 1, revision >= 1, named by its upper-case
    // id) is logged and left out, so it cannot hide the others. A link (never
    // followed), a folder or a file over kMaxRecordBytes in a record's place
    // is moved aside (logged) and left out. Posts nothing.
    std::vector<WorkMarker> loadAll() const override;
    // Watches the records folder for any record created, removed or written.
    std::unique_ptr<WorkMarkerChanges> watchChanges() const override;

    // Marks the marker cancelled at `at` (whole seconds) and raises its
    // revision; an unknown or already cancelled id writes nothing. Posts
    // `didChange` whenever nothing failed. Throws file-system errors.
    virtual void cancel(const Uuid& id, Timestamp at);

    // Runs `body` under the store's lock when every given marker is still
    // stored, equal to the given value and active, and returns its result;
    // otherwise throws WorkMarkerError(staleMarker) without running it. The
    // given markers should come from loadAll (stored dates are whole seconds).
    // `body` may call back into the store.
    template <typename Body>
    auto withUnchanged(const std::vector<WorkMarker>& given, Body&& body) const -> decltype(body()) {
        std::lock_guard lock(mutex());
        requireUnchanged(given);
        return body();
    }

private:
    std::recursive_mutex& mutex() const;
    void requireUnchanged(const std::vector<WorkMarker>& given) const;
    void write(const WorkMarker& marker) const;

    const std::filesystem::path rootURL_;
    NotificationCenter& center_;
};

}  // namespace quenby::markers

#pragma once

// The segment store's recorded windows (SegmentStore::recordedWindows says
// what the answers promise). What a metadata file said is kept, in memory and
// in "recorded-windows" beside the segments (SegmentWindowIndex), so a later
// call reads only the metadata files that changed: a segment still open to
// writing while the file stays exactly as it was read (a file changed within
// a second of the clock's now is read again on every call), a finished
// segment while its folder is the same one, since only the writer changes it
// and drops what was kept first (unseal). The folder list is kept too, from a
// watch on "segments" (listed again when the watch is lost), so a call after
// one new segment reads and lists only what changed, not the year.
//
// Not thread-safe: the store calls it under its own mutex.

#include <cstdint>
#include <filesystem>
#include <memory_resource>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "QuenbyCore/events/MemoryWindow.h"
#include "QuenbyCore/events/SegmentStore.h"
#include "QuenbyCore/events/SegmentWindowIndex.h"
#include "QuenbyCore/foundation/Clock.h"
#include "QuenbyCore/foundation/FolderChanges.h"
#include "QuenbyCore/foundation/Timestamp.h"

namespace quenby {

class SegmentRecordedWindows {
public:
    // A segment is finished this long after its end; the writer checks for a
    // sealed entry when it writes this close to or after a segment's end.
    static constexpr double sealMarginSeconds = 1.0;

    // Over `root` (the store's): its "segments" and "recorded-windows". Touches no file.
    SegmentRecordedWindows(const std::filesystem::path& root, double segmentDuration, const Clock& clock);
    SegmentRecordedWindows(const SegmentRecordedWindows&) = delete;
    SegmentRecordedWindows& operator=(const SegmentRecordedWindows&) = delete;

    // SegmentStore::recordedWindows; `openSegment` is the start of the segment
    // the writer holds open, which is never sealed. Throws like it.
    std::vector<MemoryWindow> windows(MemoryGranularity granularity, Timestamp cutoff,
                                      std::optional<Timestamp> openSegment);
    // SegmentStore::recordedWindowsUpdate.
    SegmentStore::RecordedWindowsUpdate update(MemoryGranularity granularity, Timestamp cutoff,
                                               std::optional<SegmentStore::KnownRecordedWindows> known,
                                               std::optional<Timestamp> openSegment);

    // Before the writer changes a segment's files: what is kept of it is no
    // longer trusted.
    void unseal(std::string_view segmentName);
    // Forgets everything kept, the index file's entries too (history cleared).
    void clear();

private:
    // Brings the known folders and their first eligible dates up to date: the
    // folders the watch named and those not yet trusted are checked, or every
    // folder when the watch was lost or the kept index was replaced.
    void refresh(std::optional<Timestamp> openSegment);
    void setFirstEligible(std::string_view name, std::optional<Timestamp> date);
    std::vector<MemoryWindow> windowsFromDates(MemoryGranularity granularity, Timestamp cutoff,
                                               std::optional<Timestamp> from) const;
    // A segment folder's first memory-eligible date, from its metadata when
    // that has the eligible count, else counted from its events file (and
    // the metadata rewritten). `fromMetadata` tells whether the answer is the
    // metadata file's alone.
    std::optional<Timestamp> firstEligibleDate(const std::filesystem::path& directory, bool& fromMetadata);
    // Through the index; counts in `indexed` the names the index holds afterwards.
    std::optional<Timestamp> firstEligibleDateIndexed(int segmentsFD, std::string_view name, uint64_t folderInode,
                                                      int64_t nowNanoseconds, std::optional<Timestamp> openSegment,
                                                      size_t& indexed);

    const std::filesystem::path segments_;
    const double segmentDuration_;
    const Clock& clock_;
    SegmentWindowIndex index_;
    FolderChanges changes_;
    // The entries of "segments", valid while `segmentFoldersKnown_`: each
    // folder's inode and the first memory-eligible date counted for it in
    // `eligibleDates_`. A folder whose sealed entry was trusted is not checked
    // again until the watch names it or the writer unseals it; the others
    // (open, unsettled or unreadable segments) are checked on every call.
    struct KnownFolder {
        uint64_t inode = 0;
        std::optional<Timestamp> firstEligibleAt;
        bool trusted = false;
    };
    std::pmr::unsynchronized_pool_resource folderNames_;
    SegmentNameTable<KnownFolder> folders_{&folderNames_};
    SegmentNameSet uncheckedFolders_{&folderNames_};
    bool segmentFoldersKnown_ = false;
    bool wholeCheckPending_ = false;
    size_t indexLoadsSeen_ = 0;
    // The first eligible dates of all known folders, ascending, so the windows
    // of any range come from a search and a few steps.
    std::vector<Timestamp> eligibleDates_;
    // Each change of a counted date since `wholeSinceVersion_`, for callers
    // that keep an answer; older callers get the whole answer.
    uint64_t datesVersion_ = 0;
    uint64_t wholeSinceVersion_ = 0;
    std::vector<std::pair<uint64_t, Timestamp>> dateChanges_;
};

}  // namespace quenby

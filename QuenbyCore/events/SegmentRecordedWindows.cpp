#include "QuenbyCore/events/SegmentRecordedWindows.h"

#include <algorithm>
#include <cmath>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "QuenbyCore/events/ObservationPolicy.h"
#include "QuenbyCore/events/SegmentFolder.h"
#include "QuenbyCore/foundation/FileIO.h"

namespace quenby {

namespace fs = std::filesystem;

namespace {

constexpr const char* kWindowIndexFileName = "recorded-windows";
// A segment is finished this long after its end (as the writer seals it).
constexpr double kSealMarginSeconds = SegmentRecordedWindows::sealMarginSeconds;
// Date changes kept for callers that keep an answer; a caller further behind gets the whole answer.
constexpr size_t kDateChangesKept = 4096;

}  // namespace

SegmentRecordedWindows::SegmentRecordedWindows(const fs::path& root, double segmentDuration, const Clock& clock)
    : segments_(root / "segments"),
      segmentDuration_(segmentDuration),
      clock_(clock),
      index_(root / kWindowIndexFileName),
      changes_(root / "segments") {}

void SegmentRecordedWindows::unseal(std::string_view name) {
    index_.unseal(name);
    if (KnownFolder* folder = folders_.find(name)) {
        folder->trusted = false;
        uncheckedFolders_.emplace(name);
    }
}

void SegmentRecordedWindows::clear() {
    index_.reset();
    changes_.stop();
    folders_.clear();
    uncheckedFolders_.clear();
    eligibleDates_.clear();
    dateChanges_.clear();
    segmentFoldersKnown_ = false;
    wholeCheckPending_ = false;
    wholeSinceVersion_ = ++datesVersion_;
}

std::optional<Timestamp> SegmentRecordedWindows::firstEligibleDate(const fs::path& directory, bool& fromMetadata) {
    const fs::path metadataFile = directory / SegmentFolder::metadataFileName;
    const std::optional<SegmentMetadata> cached = SegmentFolder::readMetadata(metadataFile, clock_.now());
    fromMetadata = cached && cached->eventCount >= 1 && cached->memoryEligibleEventCount;
    if (fromMetadata) {
        if (*cached->memoryEligibleEventCount >= 1) return cached->startedAt;
        return std::nullopt;
    }

    const fs::path eventsFile = directory / SegmentFolder::eventsFileName;
    std::error_code ec;
    if (!fs::exists(eventsFile, ec)) return std::nullopt;
    const std::vector<HistoryEvent> events = SegmentStore::decodeEventLines(readFile(eventsFile));
    std::optional<Timestamp> firstEligible;
    int64_t eligibleCount = 0;
    for (const auto& event : events) {
        if (!MemoryEvidencePolicy::shouldInclude(event)) continue;
        if (!firstEligible) firstEligible = event.timestamp;
        ++eligibleCount;
    }
    if (!events.empty()) {
        SegmentMetadata refreshed(cached ? cached->startedAt : events.front().timestamp,
                                  cached ? cached->endedAt : events.back().timestamp,
                                  static_cast<int64_t>(events.size()), eligibleCount);
        try {
            SegmentFolder::writeInPlace(metadataFile, encodeJSON(refreshed, {.pretty = true}), clock_.now());
        } catch (const std::exception&) {
            // The cache is optional; the next call counts again.
        }
    }
    return firstEligible;
}

std::optional<Timestamp> SegmentRecordedWindows::firstEligibleDateIndexed(int segmentsFD, std::string_view name,
                                                                         uint64_t folderInode, int64_t nowNanoseconds,
                                                                         std::optional<Timestamp> openSegment,
                                                                         size_t& indexed) {
    const std::string metadataName = std::string(name) + "/" + SegmentFolder::metadataFileName;
    const auto stamp = segmentsFD >= 0 ? SegmentFileStamp::of(segmentsFD, metadataName.c_str()) : std::nullopt;
    // Sealed once the segment's time is over and this instance does not hold it open.
    const auto finished = [&] {
        const auto start = SegmentStore::parseSegmentName(name);
        return start && start != openSegment &&
               start->addingSeconds(segmentDuration_ + kSealMarginSeconds).microseconds() * 1000 <= nowNanoseconds;
    };
    if (stamp) {
        if (const auto* entry = index_.find(name);
            entry && !entry->sealed && entry->folderInode == folderInode && entry->stamp == *stamp) {
            ++indexed;
            const auto date = entry->firstEligibleAt;
            // Read while the segment was open; sealed now that it is over, as if read now.
            if (SegmentWindowIndex::isSettled(*stamp, nowNanoseconds) && finished())
                index_.put(name, {*stamp, date, folderInode, true});
            return date;
        }
    }
    bool fromMetadata = false;
    const auto date = firstEligibleDate(segments_ / name, fromMetadata);
    // Kept only when the file was the whole answer and did not move while it was read.
    if (fromMetadata && stamp && SegmentWindowIndex::isSettled(*stamp, nowNanoseconds) &&
        SegmentFileStamp::of(segmentsFD, metadataName.c_str()) == stamp) {
        index_.put(name, {*stamp, date, folderInode, finished()});
        ++indexed;
    } else {
        index_.erase(name);
    }
    return date;
}

void SegmentRecordedWindows::setFirstEligible(std::string_view name, std::optional<Timestamp> date) {
    KnownFolder* folder = folders_.find(name);
    if (!folder) return;
    const std::optional<Timestamp> before = folder->firstEligibleAt;
    if (before == date) return;
    folder->firstEligibleAt = date;
    // New segments hold the latest dates, so the insert lands at the end.
    if (before) {
        const auto counted = std::lower_bound(eligibleDates_.begin(), eligibleDates_.end(), *before);
        if (counted != eligibleDates_.end() && *counted == *before) eligibleDates_.erase(counted);
        dateChanges_.emplace_back(++datesVersion_, *before);
    }
    if (date) {
        eligibleDates_.insert(std::upper_bound(eligibleDates_.begin(), eligibleDates_.end(), *date), *date);
        dateChanges_.emplace_back(++datesVersion_, *date);
    }
}

void SegmentRecordedWindows::refresh(std::optional<Timestamp> openSegment) {
    index_.loadIfNeeded();
    // A whole check left unfinished (it threw) is done again whole.
    bool whole = wholeCheckPending_;
    std::optional<std::vector<std::string>> changed;
    if (segmentFoldersKnown_) changed = changes_.take();
    if (!changed) {
        // Watched before the listing, so nothing between the two is missed.
        segmentFoldersKnown_ = false;
        const bool watching = changes_.start();
        folders_.clear();
        // About as many folders as the kept index names.
        folders_.reserve(index_.size() + 64);
        SegmentFolder::forEach(segments_, [&](std::string_view name, uint64_t inode) {
            folders_.append(name, KnownFolder{inode, std::nullopt, false});
        });
        // A folder's names are unique.
        (void)folders_.sort();
        segmentFoldersKnown_ = watching;
        whole = true;
    } else {
        for (const auto& name : *changed) {
            // A folder replaced under its name is read again whatever its inode.
            index_.erase(name);
            if (name.empty() || name.front() == '.') continue;
            setFirstEligible(name, std::nullopt);
            struct stat st {};
            if (::lstat((segments_ / name).c_str(), &st) == 0) {
                folders_.put(name, KnownFolder{static_cast<uint64_t>(st.st_ino), std::nullopt, false});
                uncheckedFolders_.emplace(name);
            } else {
                folders_.erase(name);
                if (const auto unchecked = uncheckedFolders_.find(name); unchecked != uncheckedFolders_.end())
                    uncheckedFolders_.erase(unchecked);
            }
        }
    }
    // Another instance replaced the kept index: what was trusted may differ.
    if (index_.loads() != indexLoadsSeen_) {
        indexLoadsSeen_ = index_.loads();
        whole = true;
    }
    if (!whole && uncheckedFolders_.empty()) {
        index_.saveIfBehind();
        return;
    }

    const int segmentsFD = ::open(segments_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int64_t now = clock_.now().microseconds() * 1000;
    struct CloseFD {
        int fd;
        ~CloseFD() {
            if (fd >= 0) ::close(fd);
        }
    } closeSegments{segmentsFD};
    size_t indexed = 0;
    // The folder's first eligible date, from its sealed entry (`entry`, the
    // index's for the name) or its files; whether it is trusted now.
    const auto check = [&](std::string_view name, KnownFolder& folder, const SegmentWindowIndex::Entry* entry) {
        if (entry && entry->sealed && entry->folderInode == folder.inode) {
            ++indexed;
            folder.trusted = true;
            return entry->firstEligibleAt;
        }
        const auto date = firstEligibleDateIndexed(segmentsFD, name, folder.inode, now, openSegment, indexed);
        entry = index_.find(name);
        folder.trusted = entry && entry->sealed && entry->folderInode == folder.inode;
        return date;
    };

    if (whole) {
        // Callers' answers are replaced whole, whether or not this check finishes.
        wholeCheckPending_ = true;
        dateChanges_.clear();
        wholeSinceVersion_ = ++datesVersion_;
        uncheckedFolders_.clear();
        eligibleDates_.clear();
        eligibleDates_.reserve(folders_.size());
        for (auto& item : folders_) {
            item.value.firstEligibleAt.reset();
            item.value.trusted = false;
        }
        // Both in name order: the index is walked beside the folders.
        size_t indexAt = 0;
        for (auto& item : folders_) {
            KnownFolder& folder = item.value;
            // May throw (an events file that cannot be read); the next call checks whole again.
            folder.firstEligibleAt = check(item.name, folder, index_.seek(indexAt, item.name));
            if (!folder.trusted) uncheckedFolders_.emplace(item.name);
            if (folder.firstEligibleAt) eligibleDates_.push_back(*folder.firstEligibleAt);
        }
        // Segments named by their start come in time order already.
        if (!std::is_sorted(eligibleDates_.begin(), eligibleDates_.end()))
            std::sort(eligibleDates_.begin(), eligibleDates_.end());
        // Segments that are gone leave the index.
        if (index_.size() > indexed) {
            size_t folderAt = 0;
            index_.retainOnly([&](std::string_view name) { return folders_.seek(folderAt, name) != nullptr; });
        }
        wholeCheckPending_ = false;
    } else {
        for (auto name = uncheckedFolders_.begin(); name != uncheckedFolders_.end();) {
            KnownFolder* known = folders_.find(*name);
            if (!known) {
                name = uncheckedFolders_.erase(name);
                continue;
            }
            KnownFolder& folder = *known;
            // May throw (an events file that cannot be read): the folder stays unchecked.
            const auto date = check(*name, folder, index_.find(*name));
            setFirstEligible(*name, date);
            name = folder.trusted ? uncheckedFolders_.erase(name) : std::next(name);
        }
        if (dateChanges_.size() > kDateChangesKept) {
            dateChanges_.clear();
            wholeSinceVersion_ = datesVersion_;
        }
    }
    index_.saveIfBehind();
}

std::vector<MemoryWindow> SegmentRecordedWindows::windowsFromDates(MemoryGranularity granularity, Timestamp cutoff,
                                                               std::optional<Timestamp> from) const {
    const double length = duration(granularity);
    std::vector<MemoryWindow> windows;
    for (auto date = from ? std::lower_bound(eligibleDates_.begin(), eligibleDates_.end(), *from)
                          : eligibleDates_.begin();
         date != eligibleDates_.end(); ++date) {
        const double start = length * std::floor(date->unixSeconds() / length);
        const MemoryWindow window{granularity, Timestamp::fromUnixSeconds(start),
                                  Timestamp::fromUnixSeconds(start).addingSeconds(length)};
        if (window.endedAt > cutoff) break;
        // Dates ascend, so one window's dates are neighbours.
        if (!windows.empty() &&
            std::llround(windows.back().startedAt.unixSeconds()) == std::llround(window.startedAt.unixSeconds()))
            continue;
        windows.push_back(window);
    }
    return windows;
}

std::vector<MemoryWindow> SegmentRecordedWindows::windows(MemoryGranularity granularity, Timestamp cutoff,
                                                         std::optional<Timestamp> openSegment) {
    refresh(openSegment);
    return windowsFromDates(granularity, cutoff, std::nullopt);
}

SegmentStore::RecordedWindowsUpdate SegmentRecordedWindows::update(MemoryGranularity granularity, Timestamp cutoff,
                                                                   std::optional<SegmentStore::KnownRecordedWindows> known,
                                                                   std::optional<Timestamp> openSegment) {
    refresh(openSegment);
    SegmentStore::RecordedWindowsUpdate update;
    update.version = datesVersion_;
    if (known && known->version >= wholeSinceVersion_ && known->version <= datesVersion_ &&
        cutoff >= known->cutoff) {
        const double length = duration(granularity);
        // Windows ending after the known cutoff are new to the caller.
        Timestamp earliest = known->cutoff.addingSeconds(-length);
        for (auto change = dateChanges_.rbegin(); change != dateChanges_.rend() && change->first > known->version;
             ++change)
            earliest = std::min(earliest, change->second);
        const Timestamp from = Timestamp::fromUnixSeconds(length * std::floor(earliest.unixSeconds() / length));
        update.from = from;
        update.windows = windowsFromDates(granularity, cutoff, from);
        return update;
    }
    update.windows = windowsFromDates(granularity, cutoff, std::nullopt);
    return update;
}

}  // namespace quenby

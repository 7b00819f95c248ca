// The worker's read-only questions: which 10-minute windows need a memory and
// which 6-hour rollups no longer cite every child.

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "QuenbyCore/memory/worker/MemorySchedule.h"
#include "QuenbyCore/memory/worker/MemoryWorkMarkerPolicy.h"
#include "QuenbyCore/memory/worker/MemoryWorker.h"

namespace quenby {
namespace {

constexpr int64_t kUnlimited = std::numeric_limits<int64_t>::max();

void sortByStart(std::vector<MemoryWindow>& windows) {
    std::stable_sort(windows.begin(), windows.end(),
                     [](const MemoryWindow& a, const MemoryWindow& b) { return a.startedAt < b.startedAt; });
}

// The first `maximum` (at least 1) of a kept answer.
std::vector<MemoryWindow> firstOf(const std::vector<MemoryWindow>& windows, int64_t maximum) {
    return {windows.begin(), windows.begin() + std::min<ptrdiff_t>(maximum, static_cast<ptrdiff_t>(windows.size()))};
}

}  // namespace

std::vector<MemoryWindow> MemoryWorker::windowsNeedingMemory(const std::vector<MemoryWindow>& recorded,
                                                             const MemorySchedule::StartKeySet& summarizedKeys,
                                                             const std::vector<WorkMarker>& markers, Timestamp cutoff) {
    auto result = MemorySchedule::missingRecordedWindowsByKey(recorded, summarizedKeys, MemoryGranularity::tenMinutes,
                                                              cutoff, kUnlimited);
    if (!markers.empty()) {
        // The recorded windows holding a marker that can be selected, and the
        // first 10-minute memory of each in catalog order: a year holds tens of
        // thousands of windows and memories, so neither is searched per window
        // and only those memories are copied.
        std::vector<Timestamp> markerTimes;
        for (const auto& marker : markers)
            if (!marker.cancelledAt) markerTimes.push_back(marker.occurredAt);
        std::sort(markerTimes.begin(), markerTimes.end());
        std::vector<MemoryWindow> marked;
        for (const auto& window : recorded) {
            if (window.endedAt > cutoff) continue;
            // No marker in [start, end): none can be selected for the window.
            const auto firstMarker = std::lower_bound(markerTimes.begin(), markerTimes.end(), window.startedAt);
            if (firstMarker != markerTimes.end() && *firstMarker < window.endedAt) marked.push_back(window);
        }
        const auto memoryByWindow = memoryStore_.firstAdmittedMemories(MemoryGranularity::tenMinutes, marked);

        for (const auto& window : marked) {
            const auto found =
                memoryByWindow.find(std::pair{window.startedAt.microseconds(), window.endedAt.microseconds()});
            if (found == memoryByWindow.end()) continue;
            const MemoryResource& memory = found->second;
            const auto selected = MemoryWorkMarkerPolicy::selected(markers, window.startedAt, window.endedAt);
            if (selected.empty()) continue;
            const auto& stored = memory.workMarkers();
            const bool stale = std::any_of(selected.begin(), selected.end(), [&](const WorkMarker& marker) {
                return !stored || std::none_of(stored->begin(), stored->end(),
                                               [&](const MemoryWorkMarker& m) { return m.marker == marker; });
            });
            if (stale) result.push_back(window);
        }
    }

    // Sorted by start, so a repeated window follows its first occurrence.
    sortByStart(result);
    result.erase(std::unique(result.begin(), result.end(),
                             [](const MemoryWindow& a, const MemoryWindow& b) { return a.startedAt == b.startedAt; }),
                 result.end());
    return result;
}

std::vector<MemoryWindow> MemoryWorker::missingTenMinuteWindows(Timestamp now, Timestamp endingAtOrBefore,
                                                                int64_t maximum, const MemoryWorkPolicy& workPolicy,
                                                                std::stop_token stop) {
    if (maximum < 1) return {};
    workPolicy.check(stop);
    const Timestamp cutoff =
        std::min(endingAtOrBefore, MemorySchedule::latestCompletedWindow(MemoryGranularity::tenMinutes, now).endedAt);
    std::lock_guard lock(missingMemoMutex_);
    // The revision before the windows, so a catalog changed between the two reads is read again next time.
    const uint64_t revision = memoryStore_.catalogRevision();
    // The markers are read again only when a record may have changed since
    // they were, as a year holds about a hundred. A marker read failure only
    // loses marker staleness, and the next pass reads them again.
    const bool markersKept = missingMemo_ && markerChanges_ && !markerChanges_->changed();
    std::vector<WorkMarker> readMarkers;
    if (!markersKept) {
        if (!markerChanges_ && markers_) markerChanges_ = markers_->watchChanges();
        bool failed = false;
        readMarkers = loadMarkersOrNone(&failed);
        if (failed) markerChanges_.reset();
    }
    const std::vector<WorkMarker>& markers = markersKept ? missingMemo_->markers : readMarkers;

    std::optional<SegmentStore::KnownRecordedWindows> known;
    if (missingMemo_ && missingMemo_->catalogRevision == revision && (markersKept || missingMemo_->markers == markers))
        known = missingMemo_->recorded;
    auto update = segmentStore_.recordedWindowsUpdate(MemoryGranularity::tenMinutes, cutoff, known);
    if (update.from) {
        // Only the windows from `from` on may differ from what was found last time.
        auto changed = windowsNeedingMemory(update.windows, missingMemo_->summarizedKeys, markers, cutoff);
        auto& missing = missingMemo_->missing;
        missing.erase(std::lower_bound(missing.begin(), missing.end(), *update.from,
                                       [](const MemoryWindow& w, Timestamp t) { return w.startedAt < t; }),
                      missing.end());
        missing.insert(missing.end(), changed.begin(), changed.end());
    } else {
        MissingWindowsMemo memo;
        memo.catalogRevision = revision;
        memo.summarizedKeys = MemorySchedule::summarizedStartKeys(memoryStore_.windows(MemoryGranularity::tenMinutes),
                                                                  MemoryGranularity::tenMinutes);
        memo.missing = windowsNeedingMemory(update.windows, memo.summarizedKeys, markers, cutoff);
        memo.markers = markersKept ? std::move(missingMemo_->markers) : std::move(readMarkers);
        missingMemo_ = std::move(memo);
    }
    missingMemo_->recorded = {update.version, cutoff};

    return firstOf(missingMemo_->missing, maximum);
}

std::vector<MemoryWindow> MemoryWorker::staleSixHourWindows(Timestamp now, int64_t maximum,
                                                            const MemoryWorkPolicy& workPolicy, std::stop_token stop) {
    if (maximum < 1) return {};
    workPolicy.check(stop);
    const MemoryWindow latest = MemorySchedule::latestCompletedWindow(MemoryGranularity::sixHours, now);
    std::lock_guard lock(staleMemoMutex_);
    // The answer follows from the catalog and the latest window alone, so it
    // is kept while neither moves; the revision is taken before the loads, so
    // a catalog changed between them is looked at again next time.
    const uint64_t revision = memoryStore_.catalogRevision();
    if (staleMemo_ && staleMemo_->latestEnd == latest.endedAt && staleMemo_->catalogRevision != revision) {
        // A memory written since (one every ten minutes of work) changes only
        // the 6-hour windows it or the memories it displaced lie in.
        if (auto changes = memoryStore_.catalogChangesSince(staleMemo_->catalogRevision)) {
            std::vector<MemoryWindow> touched;
            for (const auto& changed : changes->windows)
                // A rollup belongs to the window whose start its own rounds to, so look at both neighbours too.
                for (const double shift : {-1.0, 0.0, 1.0})
                    touched.push_back(
                        MemorySchedule::window(changed.startedAt.addingSeconds(shift), MemoryGranularity::sixHours));
            sortByStart(touched);
            touched.erase(std::unique(touched.begin(), touched.end(),
                                      [](const MemoryWindow& a, const MemoryWindow& b) {
                                          return a.startedAt == b.startedAt;
                                      }),
                          touched.end());
            auto& stale = staleMemo_->stale;
            for (const auto& w : touched) {
                const auto at = std::lower_bound(stale.begin(), stale.end(), w.startedAt,
                                                 [](const MemoryWindow& s, Timestamp t) { return s.startedAt < t; });
                const bool listed = at != stale.end() && at->startedAt == w.startedAt;
                const bool isStale = isStaleSixHourWindow(w, latest);
                if (listed && !isStale) stale.erase(at);
                if (!listed && isStale) stale.insert(at, w);
            }
            // The revision the changes lead to: a write after it is looked at again next time.
            staleMemo_->catalogRevision = changes->revision;
            return firstOf(stale, maximum);
        }
    }
    if (!staleMemo_ || staleMemo_->catalogRevision != revision || staleMemo_->latestEnd != latest.endedAt)
        staleMemo_ = StaleRollupsMemo{revision, latest.endedAt, staleSixHourWindowsOf(latest)};
    return firstOf(staleMemo_->stale, maximum);
}

namespace {

// The first rollup (the list ascends by start) of the 6-hour window keyed `key`.
const MemoryResource* rollupKeyed(const std::vector<MemoryResource>& rollups, int64_t key) {
    for (const auto& r : rollups)
        if (MemorySchedule::startKey(MemoryWindow{MemoryGranularity::sixHours, r.windowStartedAt(), r.windowEndedAt()}) ==
            key)
            return &r;
    return nullptr;
}

// Whether a child is not cited by the rollup (none: every child is uncited).
template <class Children>
bool citesNotEveryChild(const MemoryResource* rollup, const Children& children, std::vector<Uuid>& cited) {
    cited.clear();
    if (rollup) cited.assign(rollup->sourceMemoryIDs().begin(), rollup->sourceMemoryIDs().end());
    std::sort(cited.begin(), cited.end());
    return std::any_of(children.begin(), children.end(),
                       [&](const MemoryResource& c) { return !std::binary_search(cited.begin(), cited.end(), c.id()); });
}

}  // namespace

bool MemoryWorker::isStaleSixHourWindow(const MemoryWindow& w, const MemoryWindow& latest) {
    if (w.endedAt > latest.endedAt) return false;
    // The children are the 10-minute memories starting in the window, as the whole walk groups them.
    const auto children =
        memoryStore_.loadStarting(MemoryGranularity::tenMinutes, w.startedAt, w.endedAt, latest.endedAt);
    if (children.empty()) return false;
    const auto rollups = memoryStore_.loadStarting(MemoryGranularity::sixHours, w.startedAt.addingSeconds(-1),
                                                   w.startedAt.addingSeconds(1), latest.endedAt);
    std::vector<Uuid> cited;
    return citesNotEveryChild(rollupKeyed(rollups, MemorySchedule::startKey(w)), children, cited);
}

std::vector<MemoryWindow> MemoryWorker::staleSixHourWindowsOf(const MemoryWindow& latest) {
    // The earliest date a store can hold: 0001-01-01.
    const Timestamp distantPast = Timestamp::fromWholeUnixSeconds(-62135596800);
    const auto children = memoryStore_.load(distantPast, latest.endedAt, MemoryGranularity::tenMinutes);
    const auto rollups = memoryStore_.load(distantPast, latest.endedAt, MemoryGranularity::sixHours);

    // Both lists ascend by start, so their keys do too: a rollup's key is
    // found by a search (the first of equal keys is the first in list order),
    // and the children of one 6-hour window are neighbours, in the order of
    // their windows.
    std::vector<std::pair<int64_t, const MemoryResource*>> rollupByKey;
    rollupByKey.reserve(rollups.size());
    for (const auto& r : rollups)
        rollupByKey.emplace_back(
            MemorySchedule::startKey(MemoryWindow{MemoryGranularity::sixHours, r.windowStartedAt(), r.windowEndedAt()}),
            &r);
    const auto rollupOf = [&](int64_t key) -> const MemoryResource* {
        const auto found = std::lower_bound(rollupByKey.begin(), rollupByKey.end(), key,
                                            [](const auto& entry, int64_t k) { return entry.first < k; });
        return found != rollupByKey.end() && found->first == key ? found->second : nullptr;
    };

    std::vector<MemoryWindow> stale;
    std::vector<Uuid> cited;
    for (size_t first = 0; first < children.size();) {
        const MemoryWindow w = MemorySchedule::window(children[first].windowStartedAt(), MemoryGranularity::sixHours);
        const int64_t key = MemorySchedule::startKey(w);
        size_t end = first + 1;
        while (end < children.size() &&
               MemorySchedule::startKey(MemorySchedule::window(children[end].windowStartedAt(),
                                                               MemoryGranularity::sixHours)) == key)
            ++end;
        if (w.endedAt <= latest.endedAt &&
            citesNotEveryChild(rollupOf(key),
                               std::span(children.begin() + static_cast<ptrdiff_t>(first),
                                         children.begin() + static_cast<ptrdiff_t>(end)),
                               cited))
            stale.push_back(w);
        first = end;
    }
    // Ascending already: the groups come in the order of their windows.
    return stale;
}

}  // namespace quenby

#pragma once

// Stateless operations over memory windows. Windows are aligned in Unix time,
// so they do not depend on the user's time zone: 10-minute windows start at
// :00, :10, ... of every UTC hour, 6-hour windows at 00, 06, 12 and 18 UTC.
// Pure functions; none fails; thread-safe.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "QuenbyCore/events/MemoryWindow.h"
#include "QuenbyCore/foundation/Timestamp.h"

namespace quenby::MemorySchedule {

// The window's start in Unix seconds, rounded half away from zero: two windows
// whose starts differ by less than half a second can share it.
int64_t startKey(const MemoryWindow& window);

// The aligned window containing `date`; a date on a boundary belongs to the
// window starting there; dates before 1970 floor downwards.
MemoryWindow window(Timestamp containing, MemoryGranularity granularity);

// The last window that ended at or before `now`.
MemoryWindow latestCompletedWindow(MemoryGranularity granularity, Timestamp now);

// Windows still to summarise, oldest first. `maximum` < 1: none. Without
// `after`: only the latest completed window. With `after`: consecutive windows
// laid from `after` (not aligned) that end by the latest completed window's end,
// the first `maximum` of them.
std::vector<MemoryWindow> pendingWindows(MemoryGranularity granularity, std::optional<Timestamp> after, Timestamp now,
                                         int64_t maximum);

// The recorded windows of the granularity that end by `endingAtOrBefore` and
// have no summarised window with the same start key, each start key once (first
// occurrence), ascending by start (stable), at most `maximum`.
std::vector<MemoryWindow> missingRecordedWindows(const std::vector<MemoryWindow>& recorded,
                                                 const std::vector<MemoryWindow>& summarized,
                                                 MemoryGranularity granularity, Timestamp endingAtOrBefore,
                                                 int64_t maximum);

// Start keys, ascending and each once: a year's keys in one allocation.
class StartKeySet {
public:
    StartKeySet() = default;
    explicit StartKeySet(std::vector<int64_t> keys);
    bool contains(int64_t key) const { return std::binary_search(keys_.begin(), keys_.end(), key); }
    size_t size() const { return keys_.size(); }

private:
    std::vector<int64_t> keys_;
};

// The same with the summarised windows given as the set of their start keys
// (`summarizedStartKeys`), for a caller that keeps the set between searches.
StartKeySet summarizedStartKeys(const std::vector<MemoryWindow>& summarized, MemoryGranularity granularity);
std::vector<MemoryWindow> missingRecordedWindowsByKey(const std::vector<MemoryWindow>& recorded,
                                                      const StartKeySet& summarizedKeys,
                                                      MemoryGranularity granularity, Timestamp endingAtOrBefore,
                                                      int64_t maximum);

// A catch-up order: the newest window, then the oldest ones, `maximum` in all.
std::vector<MemoryWindow> prioritizedBackfillWindows(const std::vector<MemoryWindow>& windows, int64_t maximum);

}  // namespace quenby::MemorySchedule

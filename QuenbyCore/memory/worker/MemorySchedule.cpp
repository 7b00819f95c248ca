#include "QuenbyCore/memory/worker/MemorySchedule.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace quenby::MemorySchedule {
namespace {

// d × floor(t / d), computed on whole microseconds so that it is exact.
Timestamp alignedStart(Timestamp t, double d) {
    const int64_t step = static_cast<int64_t>(d) * 1'000'000;
    int64_t q = t.microseconds() / step;
    if (t.microseconds() % step != 0 && t.microseconds() < 0) --q;
    return Timestamp::fromMicroseconds(q * step);
}

}  // namespace

int64_t startKey(const MemoryWindow& window) {
    const double rounded = std::round(window.startedAt.unixSeconds());
    // Timestamps hold 64-bit microseconds, so the seconds always fit; clamp anyway.
    if (!std::isfinite(rounded)) return 0;
    if (rounded >= 9.2e18) return std::numeric_limits<int64_t>::max();
    if (rounded <= -9.2e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(rounded);
}

MemoryWindow window(Timestamp containing, MemoryGranularity granularity) {
    const double d = duration(granularity);
    const Timestamp start = alignedStart(containing, d);
    return MemoryWindow{granularity, start, start.addingSeconds(d)};
}

MemoryWindow latestCompletedWindow(MemoryGranularity granularity, Timestamp now) {
    const double d = duration(granularity);
    const Timestamp end = alignedStart(now, d);
    const Timestamp start = end.addingSeconds(-d);
    return MemoryWindow{granularity, start, start.addingSeconds(d)};
}

std::vector<MemoryWindow> pendingWindows(MemoryGranularity granularity, std::optional<Timestamp> after, Timestamp now,
                                         int64_t maximum) {
    if (maximum < 1) return {};
    if (!after) return {latestCompletedWindow(granularity, now)};
    const double d = duration(granularity);
    const Timestamp limit = alignedStart(now, d);
    std::vector<MemoryWindow> out;
    for (Timestamp start = *after; static_cast<int64_t>(out.size()) < maximum; start = start.addingSeconds(d)) {
        const Timestamp end = start.addingSeconds(d);
        if (end > limit) break;
        out.push_back(MemoryWindow{granularity, start, end});
    }
    return out;
}

std::vector<MemoryWindow> missingRecordedWindows(const std::vector<MemoryWindow>& recorded,
                                                 const std::vector<MemoryWindow>& summarized,
                                                 MemoryGranularity granularity, Timestamp endingAtOrBefore,
                                                 int64_t maximum) {
    if (maximum <= 0) return {};
    return missingRecordedWindowsByKey(recorded, summarizedStartKeys(summarized, granularity), granularity,
                                       endingAtOrBefore, maximum);
}

StartKeySet::StartKeySet(std::vector<int64_t> keys) : keys_(std::move(keys)) {
    std::sort(keys_.begin(), keys_.end());
    keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
}

StartKeySet summarizedStartKeys(const std::vector<MemoryWindow>& summarized, MemoryGranularity granularity) {
    std::vector<int64_t> keys;
    keys.reserve(summarized.size());
    for (const auto& w : summarized)
        if (w.granularity == granularity) keys.push_back(startKey(w));
    return StartKeySet(std::move(keys));
}

std::vector<MemoryWindow> missingRecordedWindowsByKey(const std::vector<MemoryWindow>& recorded,
                                                      const StartKeySet& summarizedKeys,
                                                      MemoryGranularity granularity, Timestamp endingAtOrBefore,
                                                      int64_t maximum) {
    if (maximum <= 0) return {};
    // Recorded windows usually come ascending, one per start: while they do, no
    // key can repeat, and the set of kept keys is built only once one goes back.
    bool ascending = true;
    std::unordered_set<int64_t> kept;
    std::vector<MemoryWindow> out;
    for (const auto& w : recorded) {
        if (w.granularity != granularity || w.endedAt > endingAtOrBefore) continue;
        const int64_t key = startKey(w);
        if (summarizedKeys.contains(key)) continue;
        if (ascending && !out.empty() && key <= startKey(out.back())) {
            ascending = false;
            for (const auto& o : out) kept.insert(startKey(o));
        }
        if (!ascending && !kept.insert(key).second) continue;
        out.push_back(w);
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const MemoryWindow& a, const MemoryWindow& b) { return a.startedAt < b.startedAt; });
    if (static_cast<int64_t>(out.size()) > maximum) out.resize(static_cast<size_t>(maximum));
    return out;
}

std::vector<MemoryWindow> prioritizedBackfillWindows(const std::vector<MemoryWindow>& windows, int64_t maximum) {
    if (maximum < 1) return {};
    std::vector<MemoryWindow> sorted = windows;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const MemoryWindow& a, const MemoryWindow& b) { return a.startedAt < b.startedAt; });
    if (sorted.empty()) return sorted;
    std::vector<MemoryWindow> out{sorted.back()};
    sorted.pop_back();
    for (size_t i = 0; i < sorted.size() && static_cast<int64_t>(out.size()) < maximum; ++i) out.push_back(sorted[i]);
    return out;
}

}  // namespace quenby::MemorySchedule

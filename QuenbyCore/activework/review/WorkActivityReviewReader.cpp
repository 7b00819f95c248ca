#include "QuenbyCore/activework/review/WorkActivityReviewReader.h"

#include <algorithm>
#include <unordered_set>

#include "QuenbyCore/activework/review/WorkActivityReviewBuilder.h"

namespace quenby {

WorkActivityReviewReader::WorkActivityReviewReader(MemoryStore& memories, SegmentStore& segments)
    : memories_(memories), segments_(segments) {}

WorkActivityReview WorkActivityReviewReader::report(Timestamp from, Timestamp to,
                                                    const std::vector<ActiveWorkHistory::Item>& items,
                                                    const ActivityUsageReport& usage) {
    std::lock_guard lock(mutex_);
    const auto root = memories_.resourcesURL();
    std::vector<MemoryResource> memories;
    try {
        memories = memories_.loadWorkReview(from, to);
    } catch (const std::exception&) {
        return WorkActivityReviewBuilder::build(from, to, {}, root, {}, items, usage, {unreadableSources});
    }
    if (memories.empty()) return WorkActivityReviewBuilder::build(from, to, {}, root, {}, items, usage, {});

    Timestamp earliest = memories.front().windowStartedAt();
    Timestamp latest = memories.front().windowEndedAt();
    for (const auto& memory : memories) {
        earliest = std::min(earliest, memory.windowStartedAt());
        latest = std::max(latest, memory.windowEndedAt());
    }
    // The review never reads the events' texts; only an identifier recorded
    // twice needs them, to tell a repeat from a conflict.
    std::vector<HistoryEvent> events;
    std::unordered_set<Uuid> loaded;
    try {
        const Timestamp start = std::max(from, earliest), end = std::min(to, latest);
        events = segments_.loadEventsWithoutTexts(start, end);
        loaded.reserve(events.size());
        for (const auto& event : events) loaded.insert(event.id);
        if (loaded.size() != events.size()) {
            events = segments_.loadEvents(start, end);
            loaded.clear();
            for (const auto& event : events) loaded.insert(event.id);
        }
    } catch (const std::exception&) {
        return WorkActivityReviewBuilder::build(from, to, memories, root, {}, items, usage, {unreadableSources});
    }
    std::vector<std::string> issues;
    for (const auto& memory : memories) {
        const auto& cited = memory.sourceEventIDs();
        if (!std::all_of(cited.begin(), cited.end(), [&](const Uuid& id) { return loaded.contains(id); })) {
            issues.push_back(missingEvents);
            break;
        }
    }
    return WorkActivityReviewBuilder::build(from, to, memories, root, events, items, usage, issues);
}

}  // namespace quenby

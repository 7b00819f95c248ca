#include "QuenbyCore/activework/review/WorkActivityReviewReader.h"

#include <algorithm>
#include <set>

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
    std::vector<HistoryEvent> events;
    try {
        events = segments_.loadEvents(std::max(from, earliest), std::min(to, latest));
    } catch (const std::exception&) {
        return WorkActivityReviewBuilder::build(from, to, memories, root, {}, items, usage, {unreadableSources});
    }
    std::set<Uuid> loaded;
    for (const auto& event : events) loaded.insert(event.id);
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

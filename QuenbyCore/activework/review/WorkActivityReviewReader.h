#pragma once

// Gathers the memories and raw events of a period and builds its time review.
// Read failures never fail a report: they become the review's issues.
// Thread-safe: one report at a time; the stores are only read.

#include <mutex>
#include <vector>

#include "QuenbyCore/activework/review/WorkActivityReview.h"
#include "QuenbyCore/activework/store/ActiveWorkHistory.h"
#include "QuenbyCore/capture/ActivityUsageReport.h"
#include "QuenbyCore/events/SegmentStore.h"
#include "QuenbyCore/memory/store/MemoryStore.h"

namespace quenby {

class WorkActivityReviewReader {
public:
    static constexpr const char* unreadableSources = "部分活动来源暂时无法读取；保留可读记忆，相关用时暂不估算。";
    static constexpr const char* missingEvents = "部分原始活动已缺失；记忆仍可回顾，只估算可核对的用时。";

    // Both stores must outlive the reader.
    WorkActivityReviewReader(MemoryStore& memories, SegmentStore& segments);
    WorkActivityReviewReader(const WorkActivityReviewReader&) = delete;
    WorkActivityReviewReader& operator=(const WorkActivityReviewReader&) = delete;

    // Reads the period's memories and the events of the span they cover, notes
    // when a memory cites an event that is gone, and builds the review. Blocks
    // on file reads: call it away from the main thread. Never throws for a
    // read failure.
    WorkActivityReview report(Timestamp from, Timestamp to, const std::vector<ActiveWorkHistory::Item>& items,
                              const ActivityUsageReport& usage);

private:
    std::mutex mutex_;
    MemoryStore& memories_;
    SegmentStore& segments_;
};

}  // namespace quenby

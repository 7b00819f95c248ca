#pragma once

// The time review of a period: how much of it went to each work item, built
// from the period's memories, the work history, foreground usage and the raw
// events. Plain values; thread-safe.

#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QuenbyCore/activework/store/ActiveWorkHistory.h"
#include "QuenbyCore/foundation/Timestamp.h"
#include "QuenbyCore/foundation/Uuid.h"

namespace quenby {

struct WorkActivityReview {
    // One unit of work cut from a memory: a work activity of a ten-minute
    // memory, or an arc of a memory's Markdown.
    struct Activity {
        std::string id;  // "<memory UUID>/<activity id>" or "<memory UUID>/legacy-<n>"
        Uuid memoryID;
        std::string memoryPath;  // the memory file's path
        std::string title;
        std::string summary;
        Timestamp start;  // the memory's window within the period
        Timestamp end;
        std::set<Uuid> sourceEventIDs;
        std::set<std::string> contextIDs;
        std::vector<std::string> applications;  // ascending
        bool isLegacy = false;

        friend bool operator==(const Activity&, const Activity&) = default;
    };

    // A work item's time, or an activity's when no single item owns it.
    struct Row {
        std::string id;  // "item/<history id>" or "activity/<activity id>"
        std::string title;
        std::optional<ActiveWorkHistory::Item> item;
        std::vector<Activity> activities;
        double observedSeconds = 0;
        double historicalSeconds = 0;

        double estimatedSeconds() const { return observedSeconds + historicalSeconds; }
        // The latest end of its activities; the distant past without any.
        Timestamp latestAt() const {
            Timestamp latest = Timestamp::fromMicroseconds(std::numeric_limits<int64_t>::min());
            for (const auto& a : activities) latest = std::max(latest, a.end);
            return latest;
        }

        friend bool operator==(const Row&, const Row&) = default;
    };

    Timestamp start;
    Timestamp end;
    std::vector<Row> rows;  // in display order
    double unassignedObservedSeconds = 0;  // never negative
    std::vector<std::string> issues;

    size_t activityCount() const {
        size_t count = 0;
        for (const auto& row : rows) count += row.activities.size();
        return count;
    }
    double estimatedSeconds() const {
        double total = 0;
        for (const auto& row : rows) total += row.estimatedSeconds();
        return total;
    }

    friend bool operator==(const WorkActivityReview&, const WorkActivityReview&) = default;
};

}  // namespace quenby

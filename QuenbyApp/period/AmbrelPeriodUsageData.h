#pragma once

// How long an item's saved history spans up to a moment and how much of it
// the item waited, and the duration texts of the period pages. Pure.

#include <optional>
#include <string>

#include "QuenbyApp/period/WorkPeriodData.h"
#include "QuenbyCore/foundation/Timestamp.h"

namespace quenby::app {

struct WorkPeriodItemTiming {
    Timestamp firstRecordedAt;
    // The cut-off, or where the item's trailing run of completions or removals began.
    Timestamp end;
    double waitingDuration = 0;  // seconds, only where the history confirms it
    bool incomplete = false;     // read problem, baseline start or a gap
    bool baselineStart = false;

    // None when the item has no saved event up to `through` (or `data.now`).
    static std::optional<WorkPeriodItemTiming> make(const std::string& itemID, const WorkPeriodData& data,
                                                    Timestamp through);
    // "记录不足", "有等待记录，不足 1 分钟", "至少 1 小时", "45 分钟", ...
    std::string waitingLabel() const;
};

struct WorkUsageFormat {
    // "0 分钟" (zero, negative, infinite, NaN), "不足 1 分钟", "45 分钟",
    // "1 小时", "2 小时 5 分钟". Partial minutes are dropped, never rounded up.
    static std::string duration(double seconds);
    // Like `duration` below a day; from a day on "1 天" or "2 天 7 小时".
    static std::string span(double seconds);
};

}  // namespace quenby::app

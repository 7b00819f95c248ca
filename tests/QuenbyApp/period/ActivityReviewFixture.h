#pragma once

// Small reviewed work for the activity detail's tests: Friday 7 March with
// one item, work contexts and memory activities of that morning.

#include <string>
#include <vector>

#include "PeriodHistoryFixture.h"
#include "QuenbyCore/activework/model/recommendations/WorkContextTarget.h"
#include "QuenbyCore/activework/review/WorkActivityReview.h"

namespace quenby::app::periodtest {

inline const std::string kReviewZone = "Asia/Shanghai";

// Item "a" created and progressed on Friday 7 March in Shanghai, read at `now`.
inline WorkPeriodData fridayWork(Timestamp now) {
    HistoryBuilder builder(kReviewZone, local("2025-03-01", 9, 0, 0, kReviewZone));
    builder.at("2025-03-07", 10, 0, Kind::created, "a").at("2025-03-07", 11, 0, Kind::progress, "a");
    return builder.data(now);
}

inline WorkContextTarget contextTarget(WorkContextTargetKind kind, const std::string& title,
                                       const std::string& destination) {
    return WorkContextTarget::make(kind, title, destination, std::nullopt, std::nullopt, std::nullopt,
                                   local("2025-03-07", 10, 0, 0, kReviewZone));
}

// Ten minutes from 10:00 with a summary holding Markdown and markup, which stay text.
inline WorkActivityReview::Activity reviewActivity(const std::string& id, std::vector<std::string> applications,
                                                   bool legacy = false) {
    WorkActivityReview::Activity out;
    out.id = id;
    out.memoryPath = "/data/memories/resources/" + id + "-10min-memory-summary.md";
    out.title = "整理 " + id;
    out.summary = "**核对**发布清单\n<b>不是标记</b> `code`";
    out.start = local("2025-03-07", 10, 0, 0, kReviewZone);
    out.end = local("2025-03-07", 10, 10, 0, kReviewZone);
    out.applications = std::move(applications);
    out.isLegacy = legacy;
    return out;
}

}  // namespace quenby::app::periodtest

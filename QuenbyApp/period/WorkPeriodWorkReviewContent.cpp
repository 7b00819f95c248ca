#include "QuenbyApp/period/WorkPeriodWorkReviewContent.h"

#include <algorithm>
#include <set>

#include "QuenbyApp/period/AmbrelPeriodUsageData.h"
#include "QuenbyApp/period/PeriodCardContent.h"
#include "QuenbyApp/period/WorkReviewFormat.h"

namespace quenby::app {

namespace {

using Presentation = AmbrelPeriodPresentation;
using Sheet = Presentation::Sheet;
using Role = WorkPeriodStyle::Role;

}  // namespace

const WorkActivityReview* currentWorkReview(const Presentation& period) {
    const auto& key = period.storedWorkReviewKey();
    const auto& review = period.storedWorkReview();
    if (!key || !review || *key != period.usageKey()) return nullptr;
    return &*review;
}

WorkReviewTime workReviewTime(const WorkActivityReview::Row& row) {
    const double total = row.observedSeconds + row.historicalSeconds;
    if (total > 0) return {"约 " + WorkUsageFormat::duration(total), Role::accent};
    return {"用时未确定", Role::secondary};
}

std::string workReviewKindText(const WorkActivityReview::Row& row) {
    if (row.item) return std::to_string(row.activities.size()) + " 段关联活动";
    const bool allLegacy =
        std::all_of(row.activities.begin(), row.activities.end(), [](const auto& a) { return a.isLegacy; });
    return allLegacy ? "历史记忆" : "活动记录";
}

std::optional<WorkReviewPaging> workReviewPaging(size_t total, size_t visibleCount) {
    if (visibleCount < total) {
        const size_t more = std::min(total - visibleCount, kWorkReviewPageStep);
        return WorkReviewPaging{"再看 " + std::to_string(more) + " 条 · 共 " + std::to_string(total) + " 条",
                                visibleCount + kWorkReviewPageStep};
    }
    if (visibleCount > kWorkReviewFirstRows) return WorkReviewPaging{"收起", kWorkReviewFirstRows};
    return std::nullopt;
}

WorkPeriodWorkReviewContent workReviewContent(const Presentation& period, size_t visibleCount) {
    WorkPeriodWorkReviewContent content;
    const bool drill = sheetDrill(period);
    content.links = {{"App 使用记录", Sheet::plain(Sheet::Kind::usage), drill},
                     {"统计说明", Sheet::plain(Sheet::Kind::definitions), drill}};

    const WorkActivityReview* review = currentWorkReview(period);
    if (!review) return content;
    content.loading = false;
    content.asOf = "截至 " + period.timestamp(review->end);

    content.totalRows = review->rows.size();
    const size_t shown = std::min(visibleCount, content.totalRows);
    for (size_t i = 0; i < shown; ++i) {
        const WorkActivityReview::Row& row = review->rows[i];
        WorkReviewRowContent out;
        out.id = row.id;
        out.title = row.title;
        out.time = workReviewTime(row);
        if (!row.activities.empty()) out.summary = row.activities.back().summary;
        if (row.item) out.itemState = WorkReviewFormat::status(*row.item) + " · " + row.item->progress;
        out.kindText = workReviewKindText(row);
        out.sheet = Sheet::activitySheet(row.id);
        out.drill = drill;
        content.rows.push_back(std::move(out));
    }
    if (content.totalRows > 0)
        content.paging = workReviewPaging(content.totalRows, visibleCount);
    else
        content.emptyText = kWorkReviewEmpty;

    const std::set<std::string> issues(review->issues.begin(), review->issues.end());
    content.issues.assign(issues.begin(), issues.end());
    if (review->unassignedObservedSeconds >= 60)
        content.unassignedNotice =
            "另有 " + WorkUsageFormat::duration(review->unassignedObservedSeconds) + " 前台记录尚未关联到具体活动。";
    return content;
}

void WorkReviewVisibleCount::follow(const std::string& usageKey) {
    if (key_ && *key_ != usageKey) value_ = kWorkReviewFirstRows;
    key_ = usageKey;
}

}  // namespace quenby::app

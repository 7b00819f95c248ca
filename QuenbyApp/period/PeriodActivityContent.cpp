#include "QuenbyApp/period/PeriodActivityContent.h"

#include "QuenbyApp/period/AmbrelPeriodUsageData.h"
#include "QuenbyApp/period/WorkReviewFormat.h"

namespace quenby::app {

namespace {

std::string joined(const std::vector<std::string>& names, const char* separator) {
    std::string out;
    for (const auto& name : names) {
        if (!out.empty()) out += separator;
        out += name;
    }
    return out;
}

}  // namespace

PeriodActivityContent periodActivityContent(const AmbrelPeriodPresentation& period,
                                            const WorkActivityReview::Row& row) {
    PeriodActivityContent out;
    out.rangeLabel = period.rangeLabel();
    out.title = row.title;
    const double total = row.observedSeconds + row.historicalSeconds;
    out.total = total > 0 ? "约 " + WorkUsageFormat::duration(total) : "用时未确定";
    if (row.observedSeconds > 0) out.observed = "前台区间关联 · " + WorkUsageFormat::duration(row.observedSeconds);
    if (row.historicalSeconds > 0)
        out.historical = "历史活动估算 · " + WorkUsageFormat::duration(row.historicalSeconds);

    if (row.item) {
        const ActiveWorkHistory::Item& item = *row.item;
        PeriodActivityItem block{
            .status = "截至本期 · " + WorkReviewFormat::status(item),
            .progress = item.progress,
            .sourceTime = "进展来源时间：" + period.timestamp(item.sourceAt),
            .history = AmbrelPeriodPresentation::Sheet::itemSheet(item.id, period.through(period.cutoff())),
            .context = std::nullopt,
            .contextTitle = {},
        };
        if (item.contextTargets && !item.contextTargets->empty()) {
            block.context = item.contextTargets->front();
            block.contextTitle = block.context->actionTitle();
        }
        out.item = std::move(block);
    }

    out.activities.reserve(row.activities.size());
    for (const WorkActivityReview::Activity& activity : row.activities) {
        out.activities.push_back(PeriodActivityCard{
            .id = activity.id,
            .timeRange = period.timestamp(activity.start) + " — " + period.timestamp(activity.end),
            .title = activity.title,
            .summary = activity.summary,
            .applications = activity.applications.empty()
                                ? std::nullopt
                                : std::optional<std::string>(joined(activity.applications, " · ")),
            .legacy = activity.isLegacy,
            .memoryPath = activity.memoryPath,
        });
    }
    return out;
}

void openActivityItemHistory(AmbrelPeriodPresentation& period, const PeriodActivityItem& item) {
    period.show(item.history, true);
}

}  // namespace quenby::app

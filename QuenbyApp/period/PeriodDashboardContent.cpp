#include "QuenbyApp/period/PeriodDashboardContent.h"

#include "QuenbyApp/period/PeriodSheetTexts.h"

namespace quenby::app {

using Mode = AmbrelPeriodPresentation::Mode;
using Sheet = AmbrelPeriodPresentation::Sheet;

const std::array<WorkDashboardTileRow, 3>& workDashboardTiles() {
    using Metric = WorkPeriodMetric;
    static const std::array<WorkDashboardTileRow, 3> tiles = {{
        {Metric::progress, workPeriodMetricLabel(Metric::progress), WorkPeriodStyle::Role::accent,
         workPeriodMetricDefinition(Metric::progress)},
        {Metric::completed, workPeriodMetricLabel(Metric::completed), WorkPeriodStyle::Role::positive,
         workPeriodMetricDefinition(Metric::completed)},
        {Metric::created, workPeriodMetricLabel(Metric::created), std::nullopt,
         workPeriodMetricDefinition(Metric::created)},
    }};
    return tiles;
}

std::vector<WorkDashboardTile> dashboardTiles(const AmbrelPeriodPresentation& period) {
    // The shown period: start to cut-off, read at the cut-off's moment.
    const auto& snapshot = period.current();
    std::vector<WorkDashboardTile> out;
    for (const WorkDashboardTileRow& row : workDashboardTiles()) {
        WorkDashboardTile tile{row.metric, snapshot.countLabel(row.metric), row.label, {}, {}};
        tile.tooltip = period.delta(row.metric, false) + "\n" + row.definition;
        tile.accessibleName = tile.label + "，" + tile.count + "，查看明细";
        out.push_back(std::move(tile));
    }
    return out;
}

std::string dashboardStatusLine(const AmbrelPeriodPresentation& period) {
    if (period.isLive()) return "截至 " + period.timestamp(period.data().now);
    return "本期已结束 · 按保存记录回顾";
}

bool dashboardCanGoBack(const AmbrelPeriodPresentation& period) {
    return period.data().minDate() < period.start();
}

const char* dashboardPresentTitle(Mode mode) {
    return mode == Mode::week ? "本周" : "今天";
}

std::vector<std::string> dashboardNotices(WorkHomeRuntime runtime, const std::string& statusDetail,
                                          const AmbrelPeriodPresentation& period) {
    std::vector<std::string> out;
    if (runtime != WorkHomeRuntime::running) out.push_back(statusDetail);
    if (auto coverage = period.coverageNotice()) out.push_back(std::move(*coverage));
    return out;
}

std::optional<std::string> dashboardYesterdayTitle(const AmbrelPeriodPresentation& period) {
    if (!period.yesterdayReady()) return std::nullopt;
    return period.readBriefs().count(period.yesterday()) ? "昨日简报" : "昨日简报已就绪";
}

const std::array<WorkDashboardMenuEntry, 3>& dashboardMenuEntries() {
    static const std::array<WorkDashboardMenuEntry, 3> entries = {{
        {"正在推进", WorkDashboardAction::showCurrent},
        {"App 使用记录", WorkDashboardAction::usage},
        {"统计口径", WorkDashboardAction::definitions},
    }};
    return entries;
}

void performDashboardAction(WorkDashboardAction action, const AmbrelHomePresentation& home,
                            AmbrelPeriodPresentation& period) {
    switch (action) {
    case WorkDashboardAction::workReview:
        period.show(Sheet::plain(Sheet::Kind::workReview), false);
        return;
    case WorkDashboardAction::statistics:
        period.show(Sheet::plain(Sheet::Kind::statistics), false);
        return;
    case WorkDashboardAction::yesterdayBrief: {
        // Read before the mode changes: the key does not depend on it, but
        // the brief opened is the selected day's.
        const std::string yesterday = period.yesterday();
        period.setMode(Mode::day);
        period.select(yesterday);
        period.show(Sheet::plain(Sheet::Kind::brief), false);
        return;
    }
    case WorkDashboardAction::showCurrent:
        home.act(WorkHomeAction{WorkHomeAction::Kind::showCurrent, {}});
        return;
    case WorkDashboardAction::usage:
        period.show(Sheet::plain(Sheet::Kind::usage), false);
        return;
    case WorkDashboardAction::definitions:
        period.show(Sheet::plain(Sheet::Kind::definitions), false);
        return;
    }
}

void chooseDashboardMode(AmbrelPeriodPresentation& period, Mode mode) {
    period.closeSheets();
    period.setMode(mode);
}

WorkDashboardCardArrangement dashboardCardArrangement(double columnWidth) {
    return columnWidth >= 2 * kDashboardCardMinimumWidth + kDashboardCardSpacing
               ? WorkDashboardCardArrangement::sideBySide
               : WorkDashboardCardArrangement::stacked;
}

}  // namespace quenby::app

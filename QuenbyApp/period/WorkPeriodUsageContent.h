#pragma once

// What the application usage sheet shows, computed from the period
// presentation's usage report: the summary, one bar per day as fractions of
// its 04:00-to-04:00 window, the legend, the applications by foreground time
// and the counting rules. The widget only scales and paints these values.
// Main thread only (reads the presentation).

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "QuenbyApp/period/AmbrelPeriodPresentation.h"
#include "QuenbyApp/period/WorkPeriodStyle.h"
#include "QuenbyCore/capture/ActivityUsageReport.h"

namespace quenby::app {

inline constexpr const char* kUsageTitle = "时间分布";
inline constexpr const char* kUsageSubtitle = "回看前台使用，不衡量投入或效率";
inline constexpr const char* kUsageLoading = "正在读取这段时间的本地记录…";
inline constexpr const char* kUsageNoRecords =
    "这段时间暂无时长记录。前台使用会随采集逐步积累，旧活动记录不会补算为时长。";
inline constexpr const char* kUsageNoForeground = "暂无 App 使用区间";
inline constexpr const char* kUsageRulesTitle = "统计口径";
inline constexpr const char* kUsageApplicationsTitle = "App 前台使用";
inline constexpr const char* kUsageApplicationsCaption = "占已统计前台时间";
// Below this much foreground time in all, rows show no share.
inline constexpr double kUsageShareThreshold = 300;
// Rows shown while the list is collapsed; a longer list gets the show-all button.
inline constexpr size_t kUsageCollapsedApplications = 5;
inline constexpr std::array<const char*, 4> kUsageAxisLabels{"04:00", "12:00", "20:00", "次日 04:00"};

// One interval on a day's bar, as fractions of the bar's width.
struct WorkPeriodUsageSegment {
    double start = 0;
    double width = 0;
    WorkPeriodStyle::Role role = WorkPeriodStyle::Role::accent;

    friend bool operator==(const WorkPeriodUsageSegment&, const WorkPeriodUsageSegment&) = default;
};

struct WorkPeriodUsageBar {
    std::string key;
    std::optional<std::string> label;  // week mode only
    double height = 24;                // 24 in day mode, 16 in week mode
    double elapsed = 0;                // the part up to the report's end, 0 to 1
    std::vector<WorkPeriodUsageSegment> segments;  // in the report's order
    double recorded = 0;                            // seconds of all kinds inside the window
    bool showsAxis = false;
    std::string accessibilityLabel;
};

struct WorkPeriodUsageLegendEntry {
    std::string text;
    WorkPeriodStyle::Role role = WorkPeriodStyle::Role::accent;

    friend bool operator==(const WorkPeriodUsageLegendEntry&, const WorkPeriodUsageLegendEntry&) = default;
};

struct WorkPeriodUsageApplicationRow {
    std::string id;
    std::string name;
    std::string duration;
    std::optional<std::string> share;  // "13%", only when the total is at least 300 s
    double fraction = 0;               // of the bar, 0 to 1

    friend bool operator==(const WorkPeriodUsageApplicationRow&, const WorkPeriodUsageApplicationRow&) = default;
};

struct WorkPeriodUsageContent {
    enum class State { loading, noRecords, recorded };
    State state = State::loading;
    std::optional<std::string> issue;
    // The loading or no-records text; empty when recorded.
    std::string message;

    // When recorded:
    std::string headline;  // "约 2 小时 5 分钟", "45 分钟" or "暂无 App 使用区间"
    std::string summary;   // "已统计前台使用 · 有状态记录 … · 未记录 …"
    std::vector<WorkPeriodUsageBar> bars;
    std::array<WorkPeriodUsageLegendEntry, 4> legend;
    std::vector<WorkPeriodUsageApplicationRow> applications;  // the visible ones
    size_t applicationCount = 0;
    // "查看全部 6 个 App" or "收起"; absent below six applications.
    std::optional<std::string> toggleTitle;
};

// The first summary line: "约 " from 60 s on, the duration, or the no-foreground text at 0.
std::string usageHeadline(const ActivityUsageReport& report);
std::string usageSummary(const ActivityUsageReport& report);
// "13%": `share` × 100 rounded half away from zero.
std::string usageSharePercent(double share);
// The bar of `day`: its 04:00 window in the period's zone, the report's intervals clipped to it.
WorkPeriodUsageBar usageBar(const AmbrelPeriodPresentation& period, const ActivityUsageReport& report,
                            const std::string& day);
std::array<WorkPeriodUsageLegendEntry, 4> usageLegend(const ActivityUsageReport& report);
WorkPeriodUsageContent usageContent(const AmbrelPeriodPresentation& period, bool showsAllApplications);

}  // namespace quenby::app

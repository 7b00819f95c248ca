#pragma once

// What the day and week review page shows and does, as plain values over the
// period presentation: the three count tiles, the date row's states, the
// status line, the notices, the footer and its menu, and the arrangement of
// the two cards by width. The page widget paints these and forwards clicks to
// `performDashboardAction`. Main thread only, like the presentation.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "QuenbyApp/home/AmbrelHomePresentation.h"
#include "QuenbyApp/period/AmbrelPeriodPresentation.h"
#include "QuenbyApp/period/WorkPeriodStyle.h"

namespace quenby::app {

// One count tile's fixed parts. The created tile is violet, not a role.
struct WorkDashboardTileRow {
    WorkPeriodMetric metric;
    const char* label;
    std::optional<WorkPeriodStyle::Role> role;  // none: the theme's violet
    const char* definition;
};
const std::array<WorkDashboardTileRow, 3>& workDashboardTiles();

struct WorkDashboardTile {
    WorkPeriodMetric metric;
    std::string count;        // "3" or "—"
    std::string label;
    std::string tooltip;      // delta, a line break, the definition
    std::string accessibleName;  // "已完成，—，查看明细"

    friend bool operator==(const WorkDashboardTile&, const WorkDashboardTile&) = default;
};
// The tiles of the shown period, in display order.
std::vector<WorkDashboardTile> dashboardTiles(const AmbrelPeriodPresentation& period);

// "截至 " and the current moment while the period runs, else the ended text.
std::string dashboardStatusLine(const AmbrelPeriodPresentation& period);
// The period starts after the earliest selectable day.
bool dashboardCanGoBack(const AmbrelPeriodPresentation& period);
// "今天" or "本周"; the button selects today's key in either mode.
const char* dashboardPresentTitle(AmbrelPeriodPresentation::Mode mode);

// The runtime notice (any state but running) and the coverage notice, in order.
std::vector<std::string> dashboardNotices(WorkHomeRuntime runtime, const std::string& statusDetail,
                                          const AmbrelPeriodPresentation& period);

// The footer's yesterday button: absent until yesterday's brief is ready;
// "昨日简报已就绪" until it was opened, then "昨日简报".
std::optional<std::string> dashboardYesterdayTitle(const AmbrelPeriodPresentation& period);

// Everything a click on the page's footer, menu or tiles asks for.
enum class WorkDashboardAction { workReview, statistics, yesterdayBrief, showCurrent, usage, definitions };

struct WorkDashboardMenuEntry {
    const char* title;
    WorkDashboardAction action;
};
// "正在推进", "App 使用记录", "统计口径".
const std::array<WorkDashboardMenuEntry, 3>& dashboardMenuEntries();
inline constexpr const char* kDashboardMenuName = "更多回顾选项";

// Sheets open without a trail; the yesterday button first switches to that
// day; "正在推进" goes to the home presentation's action hook.
void performDashboardAction(WorkDashboardAction action, const AmbrelHomePresentation& home,
                            AmbrelPeriodPresentation& period);
// The header's day/week control: closes every sheet, then sets the mode.
void chooseDashboardMode(AmbrelPeriodPresentation& period, AmbrelPeriodPresentation::Mode mode);

// The two cards stand side by side when both get their minimum width.
inline constexpr double kDashboardCardMinimumWidth = 310;
inline constexpr double kDashboardCardSpacing = 18;
enum class WorkDashboardCardArrangement { sideBySide, stacked };
WorkDashboardCardArrangement dashboardCardArrangement(double columnWidth);

}  // namespace quenby::app

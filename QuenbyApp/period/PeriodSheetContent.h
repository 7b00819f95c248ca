#pragma once

// What the review's detail sheet shows for its current sheet: the title bar's
// state and the column's blocks top down (headings, notes, captions, item and
// timeline rows with the sheet each opens, empty texts, stale notices,
// definitions, links, and which view is hosted where), computed from the
// period presentation. The sheet widget draws these blocks and rebuilds only
// when the value changes. Main thread only (reads the presentation, whose
// caches fill during reads).

#include <optional>
#include <string>
#include <vector>

#include "QuenbyApp/period/AmbrelPeriodPresentation.h"
#include "QuenbyCore/activework/review/WorkActivityReview.h"

namespace quenby::app {

// The views another owner draws that a sheet places in its column.
enum class PeriodSheetHosted { itemHistory, activityDetail, usage, workReview, trend, distribution, analysis };

struct PeriodSheetBlock {
    enum class Kind {
        heading,      // label: range label, title, text: subtitle
        note,         // text
        caption,      // title; `comparison` for the previous period's
        itemRow,      // id: item id, title, state: "当时：…", text: metric text, opens
        emptyText,    // text
        timelineRow,  // id: event id, label: time · kind, title, text, state: the link line, opens
        definition,   // id: the metric's raw value, title: label, text: definition
        divider,
        link,         // title, opens
        hosted,       // hosted, and for the item history: id and through; for the activity: row
    };
    Kind kind = Kind::note;
    std::string id;
    std::string label;
    std::string title;
    std::string text;
    std::string state;
    bool comparison = false;
    std::optional<AmbrelPeriodPresentation::Sheet> opens;
    PeriodSheetHosted hosted = PeriodSheetHosted::analysis;
    Timestamp through;
    std::optional<WorkActivityReview::Row> row;

    friend bool operator==(const PeriodSheetBlock&, const PeriodSheetBlock&) = default;
};

struct PeriodSheetContent {
    bool showsBack = false;
    std::vector<PeriodSheetBlock> blocks;  // empty while no sheet is shown

    friend bool operator==(const PeriodSheetContent&, const PeriodSheetContent&) = default;
};

// The texts of the sheet's title bar and its fixed links.
inline constexpr const char* kPeriodSheetBack = "返回";
inline constexpr const char* kPeriodSheetCloseName = "关闭详情";
inline constexpr const char* kPeriodTimelineRowLink = "查看当时状态与来源 →";
inline constexpr const char* kPeriodUsageTitle = "App 使用记录";

PeriodSheetContent periodSheetContent(const AmbrelPeriodPresentation& period);

// Whether two blocks draw the same: only where a row or link leads may
// differ (a live period's rows open the item as of each minute's tick).
bool periodSheetBlockLooksSame(const PeriodSheetBlock& a, const PeriodSheetBlock& b);

// The blocks the sheet kinds share, for the views that reuse them.

// One row per item as of `snapshot`, each opening the item at `snapshot.through`,
// or the empty text its completeness calls for.
std::vector<PeriodSheetBlock> periodItemRows(const AmbrelPeriodPresentation& period,
                                             const AmbrelPeriodPresentation::Items& items, WorkPeriodMetric metric,
                                             const AmbrelPeriodPresentation::Snapshot& snapshot);
// The column of the first entry with `id`, or the stale notice.
std::vector<PeriodSheetBlock> periodDistributionSheet(const AmbrelPeriodPresentation& period,
                                                      const std::vector<AmbrelPeriodPresentation::Distribution>& entries,
                                                      const std::string& id);
std::vector<PeriodSheetBlock> periodFindingSheet(const AmbrelPeriodPresentation& period,
                                                 const std::vector<AmbrelPeriodPresentation::Finding>& findings,
                                                 const std::string& id);

}  // namespace quenby::app

#pragma once

// What the trend, distribution and analysis cards of the day and week review
// show, computed from the period presentation: bar heights, ring fractions,
// texts, accessibility labels, and what their taps and links do. The widgets
// only paint these values and forward clicks here. Main thread only (reads
// the presentation, whose caches fill during reads).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuenbyApp/period/AmbrelPeriodPresentation.h"
#include "QuenbyApp/period/WorkPeriodStyle.h"

namespace quenby::app {

// Trend card

// The height of the tallest bar, for the day with the most progressed items.
inline constexpr double kTrendBarMaxHeight = 84;

struct WorkPeriodTrendDay {
    std::string key;
    bool available = false;  // not after today, not before the earliest reviewable day
    std::string count;       // the progress count, a single space when not available
    double progressHeight = 0;
    double completedHeight = 0;
    std::string dayLabel;  // "今天" or "9日"
    std::string accessibilityLabel;
    bool selected = false;

    friend bool operator==(const WorkPeriodTrendDay&, const WorkPeriodTrendDay&) = default;
};

struct WorkPeriodTrendContent {
    std::string title;
    std::vector<WorkPeriodTrendDay> days;

    friend bool operator==(const WorkPeriodTrendContent&, const WorkPeriodTrendContent&) = default;
};

// `count` / `maximum` × 84 in floating point; a maximum below 1 counts as 1.
double trendBarHeight(size_t count, size_t maximum);
WorkPeriodTrendContent trendContent(const AmbrelPeriodPresentation& period);
// A tapped day column: day mode, then that day (which closes any sheet).
// An unavailable day does nothing; answers whether the tap acted.
bool openTrendDay(AmbrelPeriodPresentation& period, const std::string& key);

// Distribution card

// A ring segment as fractions of the period's progress count, 0 at the top,
// growing clockwise.
struct WorkPeriodRingSegment {
    std::string id;
    double from = 0;
    double to = 0;

    friend bool operator==(const WorkPeriodRingSegment&, const WorkPeriodRingSegment&) = default;
};

// The gap left after each segment when the ring has two or more.
inline constexpr double kRingSegmentGap = 0.012;

// Segments for entries of `counts` items, in order, as shares of `total`
// (which may exceed their sum: the rest shows only the track).
std::vector<WorkPeriodRingSegment> ringSegments(const std::vector<std::pair<std::string, size_t>>& counts,
                                                size_t total);

struct WorkPeriodLegendRow {
    std::string id;
    std::string title;
    std::string count;
    WorkPeriodStyle::Role role = WorkPeriodStyle::Role::secondary;

    friend bool operator==(const WorkPeriodLegendRow&, const WorkPeriodLegendRow&) = default;
};

struct WorkPeriodDistributionContent {
    std::string title;
    size_t total = 0;
    std::vector<WorkPeriodRingSegment> segments;
    std::vector<WorkPeriodLegendRow> legend;  // empty: the empty ring and its text

    friend bool operator==(const WorkPeriodDistributionContent&, const WorkPeriodDistributionContent&) = default;
};

WorkPeriodDistributionContent distributionContent(const AmbrelPeriodPresentation& period);

// Taps inside an open sheet drill down from it; elsewhere they open the first sheet.
bool sheetDrill(const AmbrelPeriodPresentation& period);
void openDistributionSheet(AmbrelPeriodPresentation& period, const std::string& status);

// Analysis card

// A run of text; `link` empty for plain text.
struct WorkPeriodTextRun {
    std::string text;
    std::string link;

    friend bool operator==(const WorkPeriodTextRun&, const WorkPeriodTextRun&) = default;
};

struct WorkPeriodFindingRow {
    std::string id;
    std::string title;
    std::string text;
    std::string symbol;
    WorkPeriodStyle::Role role = WorkPeriodStyle::Role::ink;
    std::string evidence;

    friend bool operator==(const WorkPeriodFindingRow&, const WorkPeriodFindingRow&) = default;
};

struct WorkPeriodAnalysisContent {
    std::string header;          // "每日简报" / "一周回顾"
    std::string headerTrailing;  // "阶段回顾" / "按本期记录整理"
    std::string headline;
    std::optional<std::string> insight;
    std::vector<WorkPeriodTextRun> continuity;
    std::vector<WorkPeriodFindingRow> findings;

    friend bool operator==(const WorkPeriodAnalysisContent&, const WorkPeriodAnalysisContent&) = default;
};

// The sentence naming the carried and waiting items of `snapshot`, their
// counts linked; absent when there are none.
std::optional<std::vector<WorkPeriodTextRun>> continuitySummary(const AmbrelPeriodPresentation::Snapshot& snapshot,
                                                                bool isLive);
WorkPeriodStyle::Role findingRole(WorkPeriodMetric metric);
std::string findingEvidence(const AmbrelPeriodPresentation::Finding& finding);
WorkPeriodAnalysisContent analysisContent(const AmbrelPeriodPresentation& period);
void openFindingSheet(AmbrelPeriodPresentation& period, const std::string& findingID);

// The metric an address of the continuity line names: scheme exactly
// "work-period", host "carry" or "waiting"; anything else is none.
std::optional<WorkPeriodMetric> periodLinkMetric(std::string_view address);
// Opens the metric sheet of a valid address; any other address is dropped
// (never handed to the desktop). Answers whether it was handled.
bool openPeriodLink(AmbrelPeriodPresentation& period, std::string_view address);

}  // namespace quenby::app

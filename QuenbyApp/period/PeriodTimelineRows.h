#pragma once

// The timeline card and the continuation card as values: the header's
// counts, the empty state, the shown rows with their week headings, times,
// tints, symbols and accessibility labels, the paging button, and the blocks
// of the item to continue and the waiting item. Pure; the widget paints these
// and forwards taps to the sheets they name.

#include <optional>
#include <string>
#include <vector>

#include "QuenbyApp/period/WorkPeriodStyle.h"
#include "QuenbyApp/period/WorkPeriodTimeline.h"

namespace quenby::app {

// A moment's colour and rail symbol by its kind.
struct WorkTimelineMark {
    WorkPeriodColor tint;
    const char* symbol = "";

    friend bool operator==(const WorkTimelineMark&, const WorkTimelineMark&) = default;
};
WorkTimelineMark workTimelineMark(WorkPeriodTimeline::Kind kind);

struct WorkTimelineRow {
    size_t moment = 0;                   // index into the timeline's moments
    std::optional<std::string> heading;  // the logical day's label, in week mode
    std::string startClock;
    std::optional<std::string> endClock;  // an activity whose end reads another clock
    WorkTimelineMark mark;
    std::string label;
    bool savedTag = false;  // "保存时间": every kind but activity
    std::string title;
    std::string summary;       // read into the excerpt
    std::string applications;  // joined with " · "
    bool last = false;         // no rail line below, no space below
    std::string accessibleName;
    AmbrelPeriodPresentation::Sheet destination;

    friend bool operator==(const WorkTimelineRow&, const WorkTimelineRow&) = default;
};

struct WorkTimelinePaging {
    enum class Kind { none, expand, collapse };
    Kind kind = Kind::none;
    std::string text;          // "展开后续 12 个节点", "收起时间轴"
    int nextVisibleCount = 0;  // after a tap

    friend bool operator==(const WorkTimelinePaging&, const WorkTimelinePaging&) = default;
};

struct WorkTimelineCard {
    std::string title;         // "今日回顾" / "一周回顾"
    std::string countsFirst;   // "工作记忆读取中" or "3 段工作记忆"
    std::string countsSecond;  // "4 件事项有变化"
    bool reviewLoaded = false;
    // With no moments: the empty state's lines (one while the review loads, with a progress indicator).
    std::vector<std::string> emptyLines;
    std::vector<WorkTimelineRow> rows;
    WorkTimelinePaging paging;

    friend bool operator==(const WorkTimelineCard&, const WorkTimelineCard&) = default;
};

struct WorkTimelineNext {
    std::string label;  // "接着做" / "等待中"
    const char* symbol = "";
    WorkPeriodStyle::Role role = WorkPeriodStyle::Role::accent;
    std::string title;
    std::string progress;
    AmbrelPeriodPresentation::Sheet destination;  // the item's history through the cut-off

    friend bool operator==(const WorkTimelineNext&, const WorkTimelineNext&) = default;
};

namespace workTimeline {

inline constexpr int pageStep = 8;
inline constexpr const char* subtitle = "沿时间，回看工作的来龙去脉";
inline constexpr const char* footerNote = "记忆按记录时段排列，事项变化按保存时间排列。";
inline constexpr const char* footerButton = "全部工作与来源";

// What the card shows of `timeline` with `visibleCount` moments from the first.
WorkTimelineCard card(const AmbrelPeriodPresentation& period, const WorkPeriodTimeline& timeline, int visibleCount);
WorkTimelinePaging paging(size_t momentCount, int visibleCount);
// The continuing item's block first; none when neither item is present.
std::vector<WorkTimelineNext> nextBlocks(const AmbrelPeriodPresentation& period);

// Whether two values draw the same: only where their taps lead may differ
// (the continuation opens its items as of each minute's tick).
bool looksSame(const WorkTimelineCard& a, const WorkTimelineCard& b);
bool looksSame(const std::vector<WorkTimelineNext>& a, const std::vector<WorkTimelineNext>& b);

}  // namespace workTimeline

// How many moments show: back to one page when the shown period's usage key
// changes (another day, week, mode or cut-off), kept on every other redraw.
class WorkTimelineVisibleCount {
public:
    int value() const { return value_; }
    void set(int value) { value_ = value; }
    // Called on every change of the presentation with its current usage key.
    void follow(const std::string& usageKey);

private:
    int value_ = workTimeline::pageStep;
    std::optional<std::string> key_;
};

}  // namespace quenby::app

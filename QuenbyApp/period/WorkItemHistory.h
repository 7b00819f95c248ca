#pragma once

// The item history sheet as a value: the moment looked at, the item's title,
// its state then and now, the timing of its saved record, and its saved
// changes up to the moment and after it. Pure; the widget draws it.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "QuenbyApp/period/AmbrelPeriodPresentation.h"
#include "QuenbyApp/period/WorkPeriodStyle.h"
#include "QuenbyCore/foundation/Uuid.h"

namespace quenby::app {

// One state card: "当时" or "现在 · <time>", the state's text and its colour.
struct WorkItemHistoryCard {
    std::string label;
    std::string title;
    WorkPeriodStyle::Role role = WorkPeriodStyle::Role::secondary;

    friend bool operator==(const WorkItemHistoryCard&, const WorkItemHistoryCard&) = default;
};

struct WorkItemHistoryTiming {
    std::string span;     // the record's span, "3 小时 5 分钟"
    std::string waiting;  // the timing's waiting label
    std::string range;    // "首次记录 … · 截至 …"
    std::string note;     // the fixed sentence and the conditional ones, joined without blanks

    friend bool operator==(const WorkItemHistoryTiming&, const WorkItemHistoryTiming&) = default;
};

struct WorkItemHistoryRow {
    Uuid id;              // the event's
    std::string heading;  // "<time> · <kind label>"
    std::string text;     // the event's display text
    // "原始证据入口 · <source time>"; none when the snapshot has no citations.
    std::optional<std::string> citationsLabel;
    std::vector<std::string> citations;  // in stored order

    friend bool operator==(const WorkItemHistoryRow&, const WorkItemHistoryRow&) = default;
};

struct WorkItemHistory {
    std::string asOf;  // "截至 <through>"
    std::string title;
    std::array<WorkItemHistoryCard, 2> cards;  // then, now
    std::optional<WorkItemHistoryTiming> timing;
    std::vector<WorkItemHistoryRow> rows;  // at or before `through`, oldest first
    // After `through` and at or before now; none when there are no such events.
    std::optional<std::vector<WorkItemHistoryRow>> laterRows;

    friend bool operator==(const WorkItemHistory&, const WorkItemHistory&) = default;
};

namespace workItemHistory {

inline constexpr const char* fallbackTitle = "事项历史";
inline constexpr const char* thenLabel = "当时";
inline constexpr const char* spanLabel = "记录跨度";
inline constexpr const char* waitingLabel = "已记录等待";
inline constexpr const char* rowsHeading = "截至所选时间的记录";
inline constexpr const char* laterHeading = "后来发生的变化";

// The sheet of item `itemID` looked at as of `through`.
WorkItemHistory make(const AmbrelPeriodPresentation& period, const std::string& itemID, Timestamp through);

}  // namespace workItemHistory

}  // namespace quenby::app

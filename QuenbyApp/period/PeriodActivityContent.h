#pragma once

// What the detail of one reviewed piece of work shows, as a plain value over
// the period presentation and the review's row: its attributed time, the
// state of its linked item with the ways back to that item and its work
// context, one card per activity with its memory file, and the attribution
// rules. The widget only draws this value and forwards clicks. Main thread
// only, like the presentation.

#include <optional>
#include <string>
#include <vector>

#include "QuenbyApp/period/AmbrelPeriodPresentation.h"
#include "QuenbyCore/activework/model/recommendations/WorkContextTarget.h"
#include "QuenbyCore/activework/review/WorkActivityReview.h"

namespace quenby::app {

// The failure texts of the two opening actions.
inline constexpr const char* kActivityMemoryUnavailable = "原记忆文件目前不可用，以上保留索引中的摘要。";
inline constexpr const char* kActivityContextUnavailable = "原工作入口目前无法打开，可先查看对应记忆。";
inline constexpr const char* kActivityTimeClosing = "仅计算能归属的活动；未确定的部分不算作零投入。";
inline constexpr const char* kActivityLegacyNotice = "来自历史记忆；以上为记录窗口，不代表连续投入时长。";
inline constexpr const char* kActivityItemHistoryTitle = "查看事项变化";
inline constexpr const char* kActivityMemoryTitle = "查看原记忆";
inline constexpr const char* kActivityListTitle = "活动与记忆";
inline constexpr const char* kActivityRulesTitle = "用时与关联口径";

// The linked item as known at the end of the period.
struct PeriodActivityItem {
    std::string status;      // "截至本期 · 推进中"
    std::string progress;
    std::string sourceTime;  // "进展来源时间：…"
    // The item's history up to the end of the period's last counted day.
    AmbrelPeriodPresentation::Sheet history;
    // The first of the item's work contexts, when it has any.
    std::optional<WorkContextTarget> context;
    std::string contextTitle;  // its action title; empty without a context

    friend bool operator==(const PeriodActivityItem&, const PeriodActivityItem&) = default;
};

struct PeriodActivityCard {
    std::string id;
    std::string timeRange;  // "start — end"
    std::string title;
    std::string summary;
    std::optional<std::string> applications;  // joined with " · "; none when the list is empty
    bool legacy = false;
    std::string memoryPath;

    friend bool operator==(const PeriodActivityCard&, const PeriodActivityCard&) = default;
};

struct PeriodActivityContent {
    std::string rangeLabel;
    std::string title;
    std::string total;  // "约 …" or "用时未确定"
    std::optional<std::string> observed;    // "前台区间关联 · …" when any
    std::optional<std::string> historical;  // "历史活动估算 · …" when any
    std::optional<PeriodActivityItem> item;
    std::vector<PeriodActivityCard> activities;  // in the row's order

    friend bool operator==(const PeriodActivityContent&, const PeriodActivityContent&) = default;
};

PeriodActivityContent periodActivityContent(const AmbrelPeriodPresentation& period, const WorkActivityReview::Row& row);

// "查看事项变化": always drills, so back returns to the detail.
void openActivityItemHistory(AmbrelPeriodPresentation& period, const PeriodActivityItem& item);

}  // namespace quenby::app

#pragma once

// What the work review card of the day and week review shows, computed from
// the period presentation and the number of rows the card has unfolded: the
// review loaded for the shown period (or the loading state while there is
// none), one row per reviewed piece of work with the sheet it opens, the
// paging control, the review's issues, the unattributed foreground time and
// the two links. The widget only paints this value and forwards clicks.
// Main thread only (reads the presentation).

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "QuenbyApp/period/AmbrelPeriodPresentation.h"
#include "QuenbyApp/period/WorkPeriodStyle.h"
#include "QuenbyCore/activework/review/WorkActivityReview.h"

namespace quenby::app {

// Rows shown before any paging, and how many more each step unfolds.
inline constexpr size_t kWorkReviewFirstRows = 4;
inline constexpr size_t kWorkReviewPageStep = 8;

inline constexpr const char* kWorkReviewTitle = "工作脉络";
inline constexpr const char* kWorkReviewSubtitle = "做了哪些事情，推进到哪里";
inline constexpr const char* kWorkReviewLoading = "正在读取已有工作记忆…";
inline constexpr const char* kWorkReviewEmpty =
    "这段时间还没有可读取的工作记忆。记忆整理后会出现在这里，已有事项仍可查看。";
inline constexpr const char* kWorkReviewRowAction = "查看过程与来源";

// The review stored for the shown period: present only when it was loaded
// for the current usage key.
const WorkActivityReview* currentWorkReview(const AmbrelPeriodPresentation& period);

// A row's attributed time: "约 " and the duration when there is any (accent),
// else "用时未确定" (secondary).
struct WorkReviewTime {
    std::string text;
    WorkPeriodStyle::Role role = WorkPeriodStyle::Role::secondary;

    friend bool operator==(const WorkReviewTime&, const WorkReviewTime&) = default;
};
WorkReviewTime workReviewTime(const WorkActivityReview::Row& row);

// "n 段关联活动" with a linked item; otherwise "活动记录" once one activity is
// not from an older memory, else "历史记忆".
std::string workReviewKindText(const WorkActivityReview::Row& row);

struct WorkReviewRowContent {
    std::string id;
    std::string title;
    WorkReviewTime time;
    std::optional<std::string> summary;    // the last activity's, as stored (may hold inline marks)
    std::optional<std::string> itemState;  // "推进中 · <progress>" with a linked item
    std::string kindText;
    AmbrelPeriodPresentation::Sheet sheet;  // the row's activity detail
    bool drill = false;

    friend bool operator==(const WorkReviewRowContent&, const WorkReviewRowContent&) = default;
};

// The button under the rows and the number of rows it leaves unfolded.
struct WorkReviewPaging {
    std::string label;  // "再看 8 条 · 共 23 条" or "收起"
    size_t visibleCount = kWorkReviewFirstRows;

    friend bool operator==(const WorkReviewPaging&, const WorkReviewPaging&) = default;
};

struct WorkReviewLink {
    std::string title;
    AmbrelPeriodPresentation::Sheet sheet;
    bool drill = false;

    friend bool operator==(const WorkReviewLink&, const WorkReviewLink&) = default;
};

struct WorkPeriodWorkReviewContent {
    // Without a current review only the loading line shows in the review block.
    bool loading = true;
    std::optional<std::string> asOf;  // "截至 " and the review's end
    std::vector<WorkReviewRowContent> rows;  // the unfolded ones
    size_t totalRows = 0;
    std::optional<WorkReviewPaging> paging;
    std::optional<std::string> emptyText;         // a current review without rows
    std::vector<std::string> issues;              // once each, ascending
    std::optional<std::string> unassignedNotice;  // from a minute of unattributed time
    std::vector<WorkReviewLink> links;            // usage, then definitions

    friend bool operator==(const WorkPeriodWorkReviewContent&, const WorkPeriodWorkReviewContent&) = default;
};

// The paging control for `total` rows of which `visibleCount` are unfolded.
std::optional<WorkReviewPaging> workReviewPaging(size_t total, size_t visibleCount);
WorkPeriodWorkReviewContent workReviewContent(const AmbrelPeriodPresentation& period, size_t visibleCount);

// How many rows are unfolded: the first page again when the shown period's
// usage key changes (another day, week or mode), not on the first showing;
// kept on every other redraw.
class WorkReviewVisibleCount {
public:
    size_t value() const { return value_; }
    void set(size_t value) { value_ = value; }
    // Called on the first showing and on every change of the presentation.
    void follow(const std::string& usageKey);

private:
    size_t value_ = kWorkReviewFirstRows;
    std::optional<std::string> key_;
};

}  // namespace quenby::app

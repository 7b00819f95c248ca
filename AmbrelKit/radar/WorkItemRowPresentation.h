#pragma once

// The tables behind one row of the radar: its status chip, the relative time
// of its last activity, the swipe that completes it, its context menu and
// the steps grouped under it. Pure; the widget draws what they return.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AmbrelKit/radar/WorkRadarTone.h"
#include "QuenbyCore/activework/model/ActiveWorkItem.h"
#include "QuenbyCore/activework/organization/ActiveWorkOrganizationAction.h"
#include "QuenbyCore/foundation/Timestamp.h"

namespace ambrel {

struct WorkItemStatusLook {
    const char* symbol;
    const char* title;
    WorkRadarTone tone;
};
// The look of a status as the row and the picker show it (to_resume and
// paused read as progressing).
WorkItemStatusLook workItemStatusLook(quenby::ActiveWorkItemStatus status);

struct WorkItemStatusChip {
    quenby::ActiveWorkItemStatus displayed = quenby::ActiveWorkItemStatus::progressing;
    WorkItemStatusLook look{};
    std::string accessibleName;  // "当前状态：推进中，点击修改"
};
// Shelved while the attention says so, else the canonical status.
WorkItemStatusChip workItemStatusChip(const quenby::ActiveWorkItem& item);

// "刚刚", "5 分钟前", "3 小时前" or "2 天前" for the time from `activity` to `now`.
std::string relativeActivityLabel(quenby::Timestamp activity, quenby::Timestamp now);

// The swipe to the right that completes an item.
struct WorkItemSwipe {
    static constexpr double completionThreshold = 92;
    static constexpr double maximumOffset = 132;
    static constexpr double minimumDistance = 10;

    // The card's offset after a move to (dx, dy): follows a mostly horizontal
    // drag to the right up to the maximum, else stays where it was.
    static double offset(double dx, double dy, double previous);
    // Whether releasing at (dx, dy) completes the item.
    static bool completes(double dx, double dy);
    // The completion track's opacity at `offset`, 0...1.
    static double trackOpacity(double offset);
};

// How one hover change of the row's header is timed; a zero duration and
// delay is no animation. With reduced motion or while the list scrolls
// nothing is animated.
struct WorkItemRowMotion {
    double duration = 0;
    double delay = 0;
    bool easesOut = true;  // else eases in and out

    // The status chip and the "不重要" label: the one that disappears goes at
    // once (ease-out 0.06 s), the one that replaces it follows 0.08 s later.
    static WorkItemRowMotion label(bool appearing, bool animated);
    // The reject capsule growing to the left and back: ease-in-out 0.16 s.
    static WorkItemRowMotion capsule(bool animated);

    friend bool operator==(const WorkItemRowMotion&, const WorkItemRowMotion&) = default;
};

// A menu title showing `text` literally ("&" would mark a shortcut).
std::string escapedMenuTitle(std::string_view text);

struct WorkItemContextMenu {
    struct GroupTarget {
        std::string title;  // escaped
        quenby::ActiveWorkItem item;
    };
    std::string shelveTitle;  // escaped
    bool shelves = true;      // the argument of setShelved
    std::string groupMenuTitle = "归入另一件事";
    std::vector<GroupTarget> groupTargets;
};
// The menu of `item` among the followed `workItems`.
WorkItemContextMenu workItemContextMenu(const quenby::ActiveWorkItem& item,
                                        const std::vector<quenby::ActiveWorkItem>& workItems);

// "已归入的步骤与事项（3）".
std::string workItemStepsTitle(size_t count);
// "拆出" of a step: one user decision to keep it separate.
quenby::ActiveWorkOrganizationAction separateStepAction(const quenby::ActiveWorkItem& step);

}  // namespace ambrel

#include "AmbrelKit/radar/WorkItemRowPresentation.h"

#include <algorithm>
#include <cmath>

namespace ambrel {

using quenby::ActiveWorkItem;
using quenby::ActiveWorkItemStatus;
using quenby::ActiveWorkOrganizationAction;

WorkItemStatusLook workItemStatusLook(ActiveWorkItemStatus status) {
    switch (quenby::canonical(status)) {
        case ActiveWorkItemStatus::waiting: return {"hourglass", "等待外部", WorkRadarTone::violet};
        case ActiveWorkItemStatus::atRisk: return {"exclamationmark.triangle.fill", "有风险", WorkRadarTone::risk};
        case ActiveWorkItemStatus::shelved: return {"tray", "已搁置", WorkRadarTone::waiting};
        default: return {"arrow.up.right.circle", "推进中", WorkRadarTone::accent};
    }
}

WorkItemStatusChip workItemStatusChip(const ActiveWorkItem& item) {
    WorkItemStatusChip chip;
    chip.displayed = item.displayStatus();
    chip.look = workItemStatusLook(chip.displayed);
    chip.accessibleName = std::string("当前状态：") + chip.look.title + "，点击修改";
    return chip;
}

std::string relativeActivityLabel(quenby::Timestamp activity, quenby::Timestamp now) {
    const double seconds = now.secondsSince(activity);
    if (seconds < 60) return "刚刚";
    const auto whole = [&](double unit) { return std::to_string(static_cast<int64_t>(seconds / unit)); };
    if (seconds < 3'600) return whole(60) + " 分钟前";
    if (seconds < 86'400) return whole(3'600) + " 小时前";
    return whole(86'400) + " 天前";
}

namespace {
bool isMostlyRightward(double dx, double dy) { return dx > 0 && std::abs(dy) * 1.25 < dx; }
}  // namespace

double WorkItemSwipe::offset(double dx, double dy, double previous) {
    return isMostlyRightward(dx, dy) ? std::min(dx, maximumOffset) : previous;
}

bool WorkItemSwipe::completes(double dx, double dy) { return dx >= completionThreshold && isMostlyRightward(dx, dy); }

double WorkItemSwipe::trackOpacity(double offset) { return std::clamp(offset / completionThreshold, 0.0, 1.0); }

WorkItemRowMotion WorkItemRowMotion::label(bool appearing, bool animated) {
    if (!animated) return {};
    return {0.06, appearing ? 0.08 : 0.0, true};
}

WorkItemRowMotion WorkItemRowMotion::capsule(bool animated) {
    if (!animated) return {};
    return {0.16, 0, false};
}

std::string escapedMenuTitle(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '&') out += '&';
        out += c;
    }
    return out;
}

WorkItemContextMenu workItemContextMenu(const ActiveWorkItem& item, const std::vector<ActiveWorkItem>& workItems) {
    WorkItemContextMenu menu;
    menu.shelves = !item.isShelved();
    menu.shelveTitle = menu.shelves ? "搁置" : "恢复跟进";
    for (const auto& other : workItems) {
        if (other.stableKey == item.stableKey) continue;
        menu.groupTargets.push_back({escapedMenuTitle(other.title), other});
    }
    return menu;
}

std::string workItemStepsTitle(size_t count) { return "已归入的步骤与事项（" + std::to_string(count) + "）"; }

ActiveWorkOrganizationAction separateStepAction(const ActiveWorkItem& step) {
    return ActiveWorkOrganizationAction(step.stableKey, ActiveWorkOrganizationAction::Kind::separate, std::nullopt,
                                        quenby::ActiveWorkGroupingKind::step, "你已将这件事单独跟进", std::nullopt,
                                        std::nullopt, std::nullopt);
}

}  // namespace ambrel

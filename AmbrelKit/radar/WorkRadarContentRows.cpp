#include "AmbrelKit/radar/WorkRadarContentRows.h"

#include "QuenbyCore/foundation/UnicodeText.h"

namespace ambrel {

using quenby::ActiveWorkItem;
using quenby::ActiveWorkItemStatus;
using quenby::ActiveWorkListFocusKind;

WorkRadarContentRoleLook contentRoleLook(WorkRadarContentRole role) {
    switch (role) {
        case WorkRadarContentRole::progress: return {"进展", "arrow.up.right.circle", WorkRadarTone::accent};
        case WorkRadarContentRole::verification: return {"待验证", "testtube.2", WorkRadarTone::waiting};
        case WorkRadarContentRole::confirmation: return {"待确认", "questionmark.circle", WorkRadarTone::waiting};
        case WorkRadarContentRole::waiting: return {"等待", "hourglass", WorkRadarTone::violet};
        case WorkRadarContentRole::blocker: return {"卡点", "exclamationmark.octagon", WorkRadarTone::risk};
        case WorkRadarContentRole::remaining: return {"待完成", "circle.dotted", WorkRadarTone::secondary};
        case WorkRadarContentRole::concern: return {"关注", "circle.dotted", WorkRadarTone::secondary};
    }
    return {"进展", "arrow.up.right.circle", WorkRadarTone::accent};
}

namespace {
WorkRadarContentRole roleOfFocus(ActiveWorkListFocusKind kind) {
    switch (kind) {
        case ActiveWorkListFocusKind::verification: return WorkRadarContentRole::verification;
        case ActiveWorkListFocusKind::confirmation: return WorkRadarContentRole::confirmation;
        case ActiveWorkListFocusKind::waiting: return WorkRadarContentRole::waiting;
        case ActiveWorkListFocusKind::blocker: return WorkRadarContentRole::blocker;
        case ActiveWorkListFocusKind::remaining: return WorkRadarContentRole::remaining;
    }
    return WorkRadarContentRole::remaining;
}
}  // namespace

std::vector<WorkRadarContentRow> workRadarContentRows(const ActiveWorkItem& item) {
    std::vector<WorkRadarContentRow> rows;
    // Content written for another milestone or blocker is stale: show the item's own.
    const auto content =
        item.listContent ? item.listContent->matching(item.currentMilestone, item.blocker) : std::nullopt;
    if (content) {
        rows.push_back({WorkRadarContentRole::progress, content->progress});
        if (const auto kind = content->role(); kind && content->focus) rows.push_back({roleOfFocus(*kind), *content->focus});
        return rows;
    }
    rows.push_back({WorkRadarContentRole::progress, item.currentMilestone});
    if (item.blocker) {
        auto blocker = quenby::text::trimmed(*item.blocker);
        if (!blocker.empty()) rows.push_back({WorkRadarContentRole::concern, std::move(blocker)});
    }
    return rows;
}

std::optional<std::string> workRadarShelvedNote(const ActiveWorkItem& item) {
    if (!item.isShelved()) return std::nullopt;
    return "已搁置 · " + item.attention->reason;
}

std::optional<std::string> workRadarBlockerDetail(const ActiveWorkItem& item) {
    if (!item.blocker || item.blocker->empty()) return std::nullopt;
    return item.blocker;
}

std::string detailToggleTitle(bool expanded) { return expanded ? "收起详情" : "展开详情"; }

std::string detailToggleAccessibleName(bool expanded, const std::string& title) {
    return std::string(expanded ? "收起" : "展开") + title + "的详情";
}

std::string detailToggleIdentifier(const ActiveWorkItem& item) { return "work-radar-detail-" + item.stableKey; }

WorkRadarTone WorkRadarVisualSemantics::statusColor(ActiveWorkItemStatus status) {
    switch (status) {
        case ActiveWorkItemStatus::progressing: return WorkRadarTone::accent;
        case ActiveWorkItemStatus::waiting: return WorkRadarTone::violet;
        case ActiveWorkItemStatus::atRisk: return WorkRadarTone::risk;
        case ActiveWorkItemStatus::toResume:
        case ActiveWorkItemStatus::paused:
        case ActiveWorkItemStatus::shelved: return WorkRadarTone::waiting;
    }
    return WorkRadarTone::accent;
}

const char* WorkRadarVisualSemantics::statusSymbol(ActiveWorkItemStatus status) {
    switch (status) {
        case ActiveWorkItemStatus::waiting: return "hourglass";
        case ActiveWorkItemStatus::atRisk: return "exclamationmark.triangle.fill";
        case ActiveWorkItemStatus::shelved: return "tray";
        default: return "arrow.up.right.circle";
    }
}

}  // namespace ambrel

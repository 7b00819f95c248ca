#include "AmbrelKit/radar/WorkRadarPresentation.h"

#include <QDateTime>

#include "AmbrelKit/radar/WorkOrganizationPresentation.h"

namespace ambrel {

WorkRadarSections WorkRadarPresentation::sections(const WorkRadarInput& input) {
    const auto& s = input.state;
    WorkRadarSections out;
    out.showsList = !input.radarItems.empty() || !input.shelvedItems.empty() || !s.completedItems.empty();
    if (out.showsList) {
        out.showsCompletedArchive = !s.completedItems.empty();
        out.showsNoActiveWork = input.radarItems.empty();
        out.showsReview = !WorkOrganizationPresentation::reviews(s.allOrganizationItems).empty();
        out.showsShelvedArchive = !input.shelvedItems.empty();
        out.showsReceipts = !WorkOrganizationPresentation::receipts(s.allOrganizationItems).empty();
    }
    out.showsOrganizationMessage = s.organizationMessage.has_value();
    out.showsOrganizationUndo = out.showsOrganizationMessage && s.canUndoOrganization;
    return out;
}

WorkRadarHeaderState WorkRadarPresentation::header(const WorkRadarInput& input, const QTimeZone& zone,
                                                   const QLocale& locale) {
    const auto& s = input.state;
    WorkRadarHeaderState out;
    out.isRefreshing = s.isRefreshing;
    if (s.isRefreshing) {
        out.subtitle = "正在根据新记忆更新";
    } else if (const auto at = s.generatedAt()) {
        const auto time = QDateTime::fromMSecsSinceEpoch(at->microseconds() / 1000, zone).time();
        out.subtitle = locale.toString(time, QLocale::ShortFormat).toStdString() + " 更新";
    } else {
        out.subtitle = s.statusMessage;
    }
    out.badge = std::to_string(s.workItems.size()) + " 件";
    return out;
}

WorkRadarEmptyState WorkRadarPresentation::emptyState(const WorkRadarInput& input) {
    const auto& s = input.state;
    WorkRadarEmptyState out;
    out.orbActive = s.isRefreshing;
    out.title = s.isRefreshing ? "正在整理最近的工作" : "暂时还没有当前关注的事项";
    out.detail = s.inferenceError.value_or("继续正常工作，Ambrel会逐步整理并展示你当前关注的事项。");
    return out;
}

WorkRadarFooterState WorkRadarPresentation::footer(const WorkRadarInput& input) {
    const auto& s = input.state;
    WorkRadarFooterState out;
    out.isError = s.inferenceError.has_value();
    if (s.pendingItemAction) {
        out.kind = WorkRadarFooterState::Kind::undo;
        const bool completed =
            s.pendingItemAction->disposition.kind == quenby::ActiveWorkItemDispositionKind::completed;
        out.symbol = completed ? "checkmark" : "xmark";
        out.text = completed ? "已标记完成" : "已设为不重要";
        return out;
    }
    out.symbol = out.isError ? "exclamationmark.triangle" : "hand.draw";
    out.text = s.inferenceError.value_or(hint);
    return out;
}

bool WorkRadarPresentation::collapsePromotesQueuedRecommendation(AmbrelPanelState::Surface surface) {
    return surface != AmbrelPanelState::Surface::suggestion && surface != AmbrelPanelState::Surface::returnBriefing;
}

}  // namespace ambrel

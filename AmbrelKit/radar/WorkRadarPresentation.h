#pragma once

// The radar as data: which sections show, the header's texts, the empty view
// and the footer's undo, hint and error states. Pure; times are read in the
// given zone and locale.

#include <string>

#include <QLocale>
#include <QTimeZone>

#include "AmbrelKit/radar/WorkRadarInput.h"

namespace ambrel {

struct WorkRadarSections {
    bool showsList = false;              // else the empty view
    bool showsCompletedArchive = false;  // first in the list
    bool showsNoActiveWork = false;      // "当前没有需要关注的事项"
    bool showsReview = false;
    bool showsShelvedArchive = false;
    bool showsReceipts = false;
    bool showsOrganizationMessage = false;
    bool showsOrganizationUndo = false;

    friend bool operator==(const WorkRadarSections&, const WorkRadarSections&) = default;
};

struct WorkRadarHeaderState {
    std::string subtitle;
    std::string badge;  // "3 件": the followed items, not the rows
    bool isRefreshing = false;

    friend bool operator==(const WorkRadarHeaderState&, const WorkRadarHeaderState&) = default;
};

struct WorkRadarEmptyState {
    std::string title;
    std::string detail;
    bool orbActive = false;

    friend bool operator==(const WorkRadarEmptyState&, const WorkRadarEmptyState&) = default;
};

struct WorkRadarFooterState {
    enum class Kind { undo, hint };
    Kind kind = Kind::hint;
    std::string symbol = "hand.draw";
    std::string text;
    bool isError = false;  // drawn in the risk colour

    friend bool operator==(const WorkRadarFooterState&, const WorkRadarFooterState&) = default;
};

struct WorkRadarPresentation {
    static constexpr const char* title = "当前关注";
    static constexpr const char* hint = "点状态修正 · 圆圈或右滑完成 · × 不重要";
    static constexpr const char* undoTitle = "撤销";
    static constexpr const char* noActiveWork = "当前没有需要关注的事项";
    static constexpr const char* resizeToolTip = "上下拖动调整窗口高度";
    static constexpr const char* resizeAccessibleName = "调整当前关注窗口高度";

    static WorkRadarSections sections(const WorkRadarInput& input);
    static WorkRadarHeaderState header(const WorkRadarInput& input, const QTimeZone& zone, const QLocale& locale);
    static WorkRadarEmptyState emptyState(const WorkRadarInput& input);
    static WorkRadarFooterState footer(const WorkRadarInput& input);
    // Collapse from the header: promotes a queued card unless a card surface is shown.
    static bool collapsePromotesQueuedRecommendation(AmbrelPanelState::Surface surface);
};

}  // namespace ambrel

#pragma once

// The panel's expanded list of current work ("当前关注"): header with the
// count and the open, refresh and fold buttons; the completed archive, the
// item rows, the organisation sections and the shelved archive in one
// scrolling list (or the empty view); the organisation message; the footer
// and the resize grip. Draws a WorkRadarInput and calls the panel actions;
// rows are keyed by item id, so their hover, expansion and open popover
// survive each new input, and move to their new places when the list
// changes. Under reduced motion every animation jumps to its end.

#include <QLocale>
#include <QTimeZone>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>

#include "AmbrelKit/model/AmbrelPanelActions.h"
#include "AmbrelKit/panel/AmbrelAnimatedValue.h"
#include "AmbrelKit/panel/AmbrelPanelSurface.h"
#include "AmbrelKit/panel/AmbrelWindowDrag.h"
#include "AmbrelKit/radar/WorkRadarInput.h"
#include "AmbrelKit/radar/WorkRadarPresentation.h"
#include "QuenbyCore/foundation/Scheduler.h"

class QAbstractButton;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace ambrel {

class AmbrelFieldMark;
class AmbrelScrollPhaseObserver;
class CompletedWorkArchive;
class ShelvedWorkArchive;
class WorkItemRow;
class WorkOrganizationReceipts;
class WorkOrganizationReview;
class WorkRadarFooter;
class WorkRadarListMotion;
class WorkRadarProgressRing;
class WorkRadarResizeHandle;
class WorkRadarTitleLabel;

class WorkRadarView : public QWidget {
public:
    // `main` is the main thread's scheduler: its clock gives "now" for relative
    // times, and the orbs and the scroll phase time through it. Must outlive the view.
    WorkRadarView(AmbrelPanelActions& actions, quenby::Scheduler& main, QWidget* parent = nullptr);
    ~WorkRadarView() override;

    void setInput(const WorkRadarInput& input);
    // The zone and locale times are read in (default: the system's).
    void setTimeZone(const QTimeZone& zone, const QLocale& locale);
    // Whether the list scrolls; hover effects are off meanwhile.
    void setScrolling(bool scrolling);
    bool isScrolling() const { return scrolling_; }
    // The desktop's reduce-motion setting (the panel passes it on).
    void setReduceMotion(bool reduce);
    const WorkRadarListMotion& rowMotion() const { return *rowMotion_; }

    const WorkRadarSections& sections() const { return sections_; }
    WorkItemRow* row(const quenby::Uuid& id) const;
    std::vector<WorkItemRow*> rowsInOrder() const;
    QLabel* subtitleLabel() const { return subtitle_; }
    QLabel* badgeLabel() const { return badge_; }
    QAbstractButton* openMainButton() const { return openMain_; }
    QAbstractButton* refreshButton() const { return refresh_; }
    QAbstractButton* minimizeButton() const { return minimize_; }
    QAbstractButton* organizationUndoButton() const { return organizationUndo_; }
    QLabel* organizationMessageLabel() const { return organizationMessage_; }
    WorkRadarFooter* footer() const { return footer_; }
    WorkRadarResizeHandle* resizeHandle() const { return resizeHandle_; }
    CompletedWorkArchive* completedArchive() const { return completed_; }
    ShelvedWorkArchive* shelvedArchive() const { return shelved_; }
    WorkOrganizationReview* organizationReview() const { return review_; }
    WorkOrganizationReceipts* organizationReceipts() const { return receipts_; }
    QWidget* emptyView() const { return empty_; }
    WorkRadarTitleLabel* emptyDetail() const { return emptyDetail_; }
    QWidget* noActiveWorkView() const { return noActiveWork_; }
    QScrollArea* scrollArea() const { return scroll_; }

    QWidget* header() const { return header_; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildEmptyView();
    QWidget* buildNoActiveWork();
    void collapse();
    void updateRows();
    std::vector<std::pair<std::string, QWidget*>> keyedRows() const;

    AmbrelPanelActions& actions_;
    quenby::Scheduler& main_;
    QTimeZone zone_ = QTimeZone::systemTimeZone();
    // The interface is Chinese whatever LANG says; dates follow it.
    QLocale locale_{QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China};
    WorkRadarInput input_;
    WorkRadarSections sections_;
    std::optional<bool> lastArchiveExpanded_;
    bool scrolling_ = false;
    bool reduceMotion_ = false;
    AmbrelPanelSurface::Cache surfaceCache_;
    AmbrelWindowDrag drag_;
    AmbrelAnimatedValue listScroll_;
    AmbrelScrollPhaseObserver* scrollPhase_;

    QWidget* header_;

    AmbrelFieldMark* orb_;
    QLabel* subtitle_;
    QLabel* badge_;
    QAbstractButton* openMain_;
    QAbstractButton* refresh_;
    WorkRadarProgressRing* refreshing_;
    QAbstractButton* minimize_;
    QScrollArea* scroll_;
    QVBoxLayout* list_;
    CompletedWorkArchive* completed_;
    QWidget* noActiveWork_;
    std::map<quenby::Uuid, WorkItemRow*> rows_;
    std::unique_ptr<WorkRadarListMotion> rowMotion_;
    WorkOrganizationReview* review_;
    ShelvedWorkArchive* shelved_;
    WorkOrganizationReceipts* receipts_;
    QWidget* empty_;
    AmbrelFieldMark* emptyOrb_;
    QLabel* emptyTitle_;
    WorkRadarTitleLabel* emptyDetail_;
    QWidget* messageRow_;
    QLabel* organizationMessage_;
    QAbstractButton* organizationUndo_;
    WorkRadarFooter* footer_;
    WorkRadarResizeHandle* resizeHandle_;
};

}  // namespace ambrel

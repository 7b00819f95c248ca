#pragma once

// The return briefing surface: a header (orb, title, one-line summary and
// the minus that folds the panel), the overview list with one row per card,
// and once the model selects a card the carousel, which grows out of the
// chosen row (a zoom) while the other rows retreat. The view keeps no
// briefing state: the cards, the selection and the answers come from the
// panel state, every choice goes to the panel actions, and it reports each
// card's measured height for the window's size. Main thread only.

#include <QWidget>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AmbrelKit/model/AmbrelPanelActions.h"
#include "AmbrelKit/model/AmbrelPanelState.h"
#include "AmbrelKit/panel/AmbrelAnimatedValue.h"
#include "AmbrelKit/panel/AmbrelPanelAppearance.h"
#include "AmbrelKit/panel/AmbrelPanelSurface.h"
#include "AmbrelKit/panel/AmbrelWindowDrag.h"
#include "AmbrelKit/panel/ReturnBriefingCarousel.h"
#include "AmbrelKit/panel/ReturnBriefingLayout.h"
#include "QuenbyCore/foundation/Scheduler.h"

class QAbstractButton;
class QLabel;
class QScrollArea;

namespace ambrel {

class AmbrelFieldMark;
class ReminderCollapseButton;
class ReturnBriefingTitleRow;

class ReturnBriefingView final : public QWidget {
public:
    static constexpr double zoomDuration = 0.32;
    static constexpr int padding = 20;

    ReturnBriefingView(const AmbrelPanelState& state, AmbrelPanelActions& actions, quenby::Scheduler& main,
                       QWidget* parent = nullptr);

    void setState(const AmbrelPanelState& state);
    void setAppearance(const AmbrelPanelAppearance& appearance);
    // How the open card's context button reopens a place of work; without
    // one the button does nothing.
    void setContextRestorer(ReturnBriefingContextRestorer restorer);

    // What the view derives from the state for a card.
    static std::string displayTitle(const quenby::AmbrelSuggestion& card, const AmbrelPanelState& state,
                                    const AmbrelPanelActions& actions);
    static std::optional<quenby::ActiveWorkItemStatus> status(const quenby::AmbrelSuggestion& card,
                                                              const AmbrelPanelState& state,
                                                              const AmbrelPanelActions& actions);
    // Cards with a committed answer.
    static int handledCount(const AmbrelPanelState& state, const AmbrelPanelActions& actions);

    // The selected card; none when the selection names no card.
    const std::optional<quenby::AmbrelSuggestion>& selectedCard() const { return selected_; }
    bool isHovering() const { return hovering_; }
    bool isZooming() const;
    double zoomProgress() const { return zoom_.value(); }
    double retreatProgress() const { return retreat_.value(); }
    // Where a row sits in the canvas (its frame, not its retreat), if it is laid out.
    std::optional<QRectF> rowFrame(const quenby::Uuid& cardID) const;

    // For tests.
    QLabel* titleLabel() const { return title_; }
    QLabel* summaryLabel() const { return summary_; }
    QLabel* headingLabel() const { return heading_; }
    const std::vector<ReturnBriefingTitleRow*>& rows() const { return rows_; }
    QScrollArea* list() const { return list_; }
    QWidget* canvas() const { return canvas_; }
    ReturnBriefingCarousel* carousel() const { return carousel_; }
    ReturnBriefingHeightProbe* probe() const { return probe_; }
    QAbstractButton* collapseButton() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Canvas;
    class ZoomLayer;

    ReturnBriefingCardText cardText() const;
    void apply();
    void applyRows();
    void layoutCanvas();
    void layoutRows();
    void reportHeights();
    void selectionChanged(const std::optional<quenby::AmbrelSuggestion>& previous);
    void zoomFrame();

    AmbrelPanelActions& actions_;
    quenby::Scheduler& main_;
    AmbrelPanelState state_;
    AmbrelPanelAppearance appearance_;
    std::optional<quenby::AmbrelSuggestion> selected_;
    bool hovering_ = false;
    AmbrelPanelSurface::Cache surfaceCache_;
    AmbrelWindowDrag drag_;
    std::map<quenby::Uuid, double> reportedHeights_;
    QRectF zoomSource_;
    std::optional<int> retreatIndex_;  // the row the others retreat from
    QPixmap zoomPicture_;

    QWidget* header_;
    AmbrelFieldMark* orb_;
    QLabel* title_;
    QLabel* summary_;
    ReminderCollapseButton* collapse_;
    QWidget* divider_;
    QWidget* canvas_;
    QWidget* overview_;
    QLabel* heading_;
    QScrollArea* list_;
    QWidget* rowsHost_;
    std::vector<ReturnBriefingTitleRow*> rows_;
    ReturnBriefingCarousel* carousel_;
    ZoomLayer* zoomLayer_;
    ReturnBriefingHeightProbe* probe_;
    AmbrelAnimatedValue zoom_;
    AmbrelAnimatedValue retreat_;
};

}  // namespace ambrel

#pragma once

// One card of the work radar: the item's status chip, title, shared content
// and grouped steps, with the controls that complete, dismiss, re-rate,
// shelve and group it. Keeps only hover, swipe and popover state, so a row
// given a new value of the same item keeps them; every action is one call
// on the panel actions.

#include <QPointer>
#include <QWidget>

#include "AmbrelKit/model/AmbrelPanelActions.h"
#include "AmbrelKit/panel/AmbrelAnimatedValue.h"
#include "AmbrelKit/radar/WorkRadarInput.h"

class QAbstractButton;
class QMenu;
class QVBoxLayout;

namespace ambrel {

class WorkRadarContent;
class WorkRadarDisclosure;
class WorkRadarHoverButton;
class WorkRadarTitleLabel;
class WorkStatusPicker;

class WorkItemRow : public QWidget {
public:
    // `main` times the header's hover animations.
    WorkItemRow(AmbrelPanelActions& actions, quenby::Scheduler& main, QWidget* parent = nullptr);

    // Shows `item` from `input`; relative times are read at `now`.
    void setItem(const quenby::ActiveWorkItem& item, const WorkRadarInput& input, quenby::Timestamp now);
    const quenby::ActiveWorkItem& item() const { return item_; }
    // While the list scrolls, hover is off and every hover ends.
    void setScrolling(bool scrolling);
    // The desktop asks for reduced motion: hover changes jump to their end.
    void setReduceMotion(bool reduce) { reduceMotion_ = reduce; }

    bool isHovering() const { return hovering_; }
    bool isRejectHovering() const;
    double dragOffset() const { return dragOffset_; }
    bool isStatusPickerPresented() const;

    // The parts, for the radar's tests and accessibility.
    QAbstractButton* completeButton() const;
    QAbstractButton* statusChip() const { return chip_; }
    QAbstractButton* rejectButton() const { return reject_; }
    WorkRadarContent* content() const { return content_; }
    WorkRadarDisclosure* stepsGroup() const { return steps_; }
    WorkStatusPicker* statusPicker() const;
    WorkRadarTitleLabel* titleLabel() const { return title_; }
    // Opens the status popover, or closes it when open.
    void toggleStatusPicker();
    // The context menu's entries, added to `menu`.
    void fillContextMenu(QMenu& menu);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void dispose(quenby::ActiveWorkItemDispositionKind kind);
    void refreshHeader();
    void layoutSlot();
    void animateReject(bool hovering);
    void rebuildSteps(const WorkRadarInput& input);
    void placeCard();

    AmbrelPanelActions& actions_;
    quenby::ActiveWorkItem item_;
    std::vector<quenby::ActiveWorkItem> workItems_;  // the candidates of "归入另一件事"
    bool hasCorrection_ = false;
    bool scrolling_ = false;
    bool reduceMotion_ = false;
    bool hovering_ = false;
    double dragOffset_ = 0;
    std::optional<QPointF> dragStart_;
    bool swiping_ = false;
    AmbrelAnimatedValue rejectWidth_;
    AmbrelAnimatedValue chipOpacity_;
    AmbrelAnimatedValue rejectLabelOpacity_;

    QWidget* card_;
    WorkRadarHoverButton* complete_;
    WorkRadarTitleLabel* title_;
    QWidget* slot_;
    QAbstractButton* chip_;
    QAbstractButton* reject_;
    WorkRadarContent* content_;
    WorkRadarDisclosure* steps_;
    QPointer<WorkStatusPicker> picker_;
};

}  // namespace ambrel

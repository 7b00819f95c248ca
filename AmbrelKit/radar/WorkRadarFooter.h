#pragma once

// The radar's footer: the undo offer of the last completion or dismissal, or
// else the hint, replaced by the refresh error when there is one. The undo
// offer comes and goes with a move from the bottom edge and a fade (at once
// under reduced motion). The text keeps to one line, cut with "…".

#include <QWidget>

#include "AmbrelKit/model/AmbrelPanelActions.h"
#include "AmbrelKit/panel/AmbrelSwapOverlay.h"
#include "AmbrelKit/radar/WorkRadarPresentation.h"

class QAbstractButton;
class QLabel;

namespace ambrel {

class WorkRadarTitleLabel;

class WorkRadarFooter : public QWidget {
public:
    static constexpr double transitionDuration = 0.18;

    WorkRadarFooter(AmbrelPanelActions& actions, quenby::Scheduler& main, QWidget* parent = nullptr);

    void setState(const WorkRadarFooterState& state);
    void setReduceMotion(bool reduce) { reduceMotion_ = reduce; }
    const WorkRadarFooterState& state() const { return state_; }
    WorkRadarTitleLabel* textLabel() const { return text_; }
    QAbstractButton* undoButton() const { return undo_; }
    bool isChanging() const { return change_->isRunning(); }
    // The undo row slides up from `height` below while it fades in (and back
    // down as it leaves); the hint only fades. `p` is the eased progress.
    static AmbrelSwapLook changeLook(bool undoRow, bool entering, double p, double height);

private:
    AmbrelPanelActions& actions_;
    WorkRadarFooterState state_;
    bool reduceMotion_ = false;
    QWidget* row_;
    AmbrelSwapOverlay* change_;
    QLabel* symbol_;
    WorkRadarTitleLabel* text_;
    QAbstractButton* undo_;
};

}  // namespace ambrel

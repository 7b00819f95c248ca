#pragma once

// The radar's footer: the undo offer of the last completion or dismissal, or
// else the hint, replaced by the refresh error when there is one.

#include <QWidget>

#include "AmbrelKit/model/AmbrelPanelActions.h"
#include "AmbrelKit/radar/WorkRadarPresentation.h"

class QAbstractButton;
class QLabel;

namespace ambrel {

class WorkRadarFooter : public QWidget {
public:
    WorkRadarFooter(AmbrelPanelActions& actions, QWidget* parent = nullptr);

    void setState(const WorkRadarFooterState& state);
    const WorkRadarFooterState& state() const { return state_; }
    QLabel* textLabel() const { return text_; }
    QAbstractButton* undoButton() const { return undo_; }

private:
    AmbrelPanelActions& actions_;
    WorkRadarFooterState state_;
    QLabel* symbol_;
    QLabel* text_;
    QAbstractButton* undo_;
};

}  // namespace ambrel

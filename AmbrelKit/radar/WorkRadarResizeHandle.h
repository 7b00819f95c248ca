#pragma once

// The grip under the radar: dragging it reports the vertical translation
// since the press, on every move and once more on release, and the window
// controller turns that into a height.

#include <QWidget>

#include <optional>

#include "AmbrelKit/model/AmbrelPanelActions.h"

namespace ambrel {

class WorkRadarResizeHandle : public QWidget {
public:
    WorkRadarResizeHandle(AmbrelPanelActions& actions, QWidget* parent = nullptr);
    bool isHovering() const { return hovering_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    AmbrelPanelActions& actions_;
    bool hovering_ = false;
    std::optional<QPointF> press_;  // global
    bool dragging_ = false;
};

}  // namespace ambrel

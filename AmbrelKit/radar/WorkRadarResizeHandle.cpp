#include "AmbrelKit/radar/WorkRadarResizeHandle.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "AmbrelKit/radar/WorkRadarPresentation.h"
#include "AmbrelKit/radar/WorkRadarStyle.h"

namespace ambrel {

WorkRadarResizeHandle::WorkRadarResizeHandle(AmbrelPanelActions& actions, QWidget* parent)
    : QWidget(parent), actions_(actions) {
    setFixedHeight(10);
    setCursor(Qt::SizeVerCursor);
    setToolTip(QString::fromUtf8(WorkRadarPresentation::resizeToolTip));
    setAccessibleName(QString::fromUtf8(WorkRadarPresentation::resizeAccessibleName));
}

void WorkRadarResizeHandle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF grip(width() / 2.0 - 17, height() / 2.0 - 2, 34, 4);
    QPainterPath capsule;
    capsule.addRoundedRect(grip, 2, 2);
    p.fillPath(capsule, WorkRadarStyle::secondary(hovering_ ? 0.48 : 0.24));
}

void WorkRadarResizeHandle::enterEvent(QEnterEvent*) {
    hovering_ = true;
    update();
}

void WorkRadarResizeHandle::leaveEvent(QEvent*) {
    hovering_ = false;
    update();
}

void WorkRadarResizeHandle::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    press_ = event->globalPosition();
    dragging_ = false;
}

void WorkRadarResizeHandle::mouseMoveEvent(QMouseEvent* event) {
    if (!press_) return;
    const QPointF delta = event->globalPosition() - *press_;
    // A drag starts after one point of movement; from then on every move counts.
    if (!dragging_ && std::hypot(delta.x(), delta.y()) < 1) return;
    dragging_ = true;
    actions_.resizeWorkRadar(delta.y(), false);
}

void WorkRadarResizeHandle::mouseReleaseEvent(QMouseEvent* event) {
    if (!press_) return;
    const double dy = event->globalPosition().y() - press_->y();
    const bool dragged = dragging_;
    press_.reset();
    dragging_ = false;
    if (dragged) actions_.resizeWorkRadar(dy, true);
}

}  // namespace ambrel

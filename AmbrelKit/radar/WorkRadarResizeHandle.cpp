#include "AmbrelKit/radar/WorkRadarResizeHandle.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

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
    if (event->button() == Qt::LeftButton) pressY_ = event->globalPosition().y();
}

void WorkRadarResizeHandle::mouseMoveEvent(QMouseEvent* event) {
    if (!pressY_) return;
    const double dy = event->globalPosition().y() - *pressY_;
    if (std::abs(dy) < 1) return;
    actions_.resizeWorkRadar(dy, false);
}

void WorkRadarResizeHandle::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressY_) return;
    const double dy = event->globalPosition().y() - *pressY_;
    pressY_.reset();
    actions_.resizeWorkRadar(dy, true);
}

}  // namespace ambrel

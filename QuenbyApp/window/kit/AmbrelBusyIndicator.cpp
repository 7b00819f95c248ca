#include "QuenbyApp/window/kit/AmbrelBusyIndicator.h"

#include <QPainter>

#include "QuenbyApp/window/kit/AmbrelKitStyle.h"

namespace quenby::app::kit {

AmbrelBusyIndicator::AmbrelBusyIndicator(int size, QWidget* parent) : QWidget(parent) {
    setFixedSize(size, size);
    setAccessibleName("正在处理");
    timer_.setInterval(80);
    connect(&timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % 12;
        update();
    });
}

void AmbrelBusyIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    p.setPen(QPen(primary(palette(), 0.12), 2));
    p.drawEllipse(r);
    p.setPen(QPen(tint(KitTint::secondary, palette()), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(r, -step_ * 30 * 16, 100 * 16);
}

void AmbrelBusyIndicator::showEvent(QShowEvent* event) {
    timer_.start();
    QWidget::showEvent(event);
}

void AmbrelBusyIndicator::hideEvent(QHideEvent* event) {
    timer_.stop();
    QWidget::hideEvent(event);
}

}  // namespace quenby::app::kit

#include "QuenbyApp/window/kit/AmbrelSwitch.h"

#include <QPainter>

#include "QuenbyApp/window/kit/AmbrelKitStyle.h"

namespace quenby::app::kit {

AmbrelSwitch::AmbrelSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void AmbrelSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) p.setOpacity(0.45);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal r = track.height() / 2;
    p.setPen(QPen(primary(palette(), 0.12), 0.7));
    p.setBrush(isChecked() ? color(AmbrelTheme::accent) : primary(palette(), 0.14));
    p.drawRoundedRect(track, r, r);
    const qreal knob = track.height() - 3;
    const qreal x = isChecked() ? track.right() - 1.5 - knob : track.left() + 1.5;
    p.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.12F), 0.6));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, track.top() + 1.5, knob, knob));
}

}  // namespace quenby::app::kit

#include "QuenbyApp/window/kit/AmbrelMenuIcon.h"

#include <QPainter>

namespace quenby::app::kit {

QImage AmbrelMenuIcon::image(const QColor& color, int size, qreal devicePixelRatio) {
    const int pixels = qMax(1, qRound(size * devicePixelRatio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(devicePixelRatio);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn on the 18-point design grid, scaled to the asked size.
    const qreal s = kSize;
    p.scale(size / s, size / s);
    QColor ring = color;
    ring.setAlphaF(ring.alphaF() * 0.42F);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ring, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawEllipse(QRectF(1.25, 1.25, s - 2.5, s - 2.5));
    p.setPen(QPen(color, 1.18, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (qreal angle : {0.0, 60.0, 120.0}) {
        p.save();
        p.translate(s / 2, s / 2);
        p.rotate(angle);
        p.drawEllipse(QRectF(-0.41 * s, -0.24 * s, 0.82 * s, 0.48 * s));
        p.restore();
    }
    return image;
}

}  // namespace quenby::app::kit

#include "QuenbyApp/window/kit/AmbrelBrandOrb.h"

#include <QHash>
#include <QPainter>

#include "AmbrelKit/panel/AmbrelFieldArtwork.h"

namespace quenby::app::kit {

AmbrelBrandOrb::AmbrelBrandOrb(int size, QWidget* parent) : QWidget(parent) {
    setFixedSize(size, size);
    setAccessibleName("Ambrel");
    setAttribute(Qt::WA_TranslucentBackground);
}

QImage AmbrelBrandOrb::render(int pixels) { return ambrel::AmbrelFieldArtwork::renderField(pixels, false); }

void AmbrelBrandOrb::paint(QPainter& painter, const QRectF& frame) {
    static QHash<int, QImage> cache;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int pixels = qMax(1, qRound(frame.width() * ratio));
    auto it = cache.find(pixels);
    if (it == cache.end()) it = cache.insert(pixels, render(pixels));
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(frame, *it);
    painter.restore();
}

void AmbrelBrandOrb::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, QRectF(rect()));
}

}  // namespace quenby::app::kit

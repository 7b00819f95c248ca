#include "AmbrelKit/panel/AmbrelPanelSurface.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVariant>
#include <QWidget>

#include <cmath>

#include "AmbrelKit/panel/AmbrelPalette.h"

namespace ambrel {

namespace {

QPainterPath rounded(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// A soft shadow: rings of falling opacity out to `radius`, which sum to about
// the given opacity under the card's edge.
void paintShadow(QPainter& painter, const QRectF& card, double cornerRadius, const AmbrelPanelSurface::Shadow& s) {
    const int steps = std::max(3, static_cast<int>(s.radius * 1.5));
    const QRectF base = card.translated(0, s.offsetY);
    painter.save();
    painter.setPen(Qt::NoPen);
    for (int i = steps; i >= 1; --i) {
        const double grow = s.radius * i / steps - s.radius * 0.5;
        const double weight = 1.0 - static_cast<double>(i - 1) / steps;
        painter.setBrush(QColor::fromRgbF(0, 0, 0, static_cast<float>(s.opacity * weight * 2.0 / steps)));
        painter.drawPath(rounded(base.adjusted(-grow, -grow, grow, grow), std::max(0.0, cornerRadius + grow)));
    }
    painter.restore();
}

}  // namespace

QColor AmbrelPanelSurface::edgeHighlight() const {
    return QColor::fromRgbF(1, 1, 1, emphasized ? 0.26f : 0.18f);
}

QColor AmbrelPanelSurface::edgeShade(const AmbrelPanelAppearance& appearance) const {
    return ambrelWithOpacity(appearance.dark ? QColor(Qt::white) : QColor(Qt::black), 0.055);
}

namespace {
constexpr const char* externallyManagedProperty = "ambrelSurfaceExternallyManaged";
}  // namespace

void AmbrelPanelSurface::setExternallyManaged(QWidget& view, bool managed) {
    if (isExternallyManaged(view) == managed) return;
    view.setProperty(externallyManagedProperty, managed);
    view.update();
}

bool AmbrelPanelSurface::isExternallyManaged(const QWidget& view) {
    return view.property(externallyManagedProperty).toBool();
}

void AmbrelPanelSurface::paint(QPainter& painter, const QRectF& card, const AmbrelPanelAppearance& appearance) const {
    if (externallyManaged) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paintShadow(painter, card, cornerRadius, outerShadow());
    paintShadow(painter, card, cornerRadius, tightShadow());
    const QPainterPath shape = rounded(card, cornerRadius);
    painter.fillPath(shape, appearance.surfaceFill());
    QLinearGradient edge(card.topLeft(), card.bottomRight());
    edge.setColorAt(0, edgeHighlight());
    edge.setColorAt(1, edgeShade(appearance));
    const double inset = strokeWidth / 2;
    painter.setPen(QPen(QBrush(edge), appearance.highContrast ? 1.2 : strokeWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(rounded(card.adjusted(inset, inset, -inset, -inset), cornerRadius - inset));
    painter.restore();
}

void AmbrelPanelSurface::Cache::paint(QPainter& painter, const AmbrelPanelSurface& surface, const QRectF& card,
                                      const AmbrelPanelAppearance& appearance) {
    if (surface.externallyManaged) return;
    const QTransform device = painter.deviceTransform();
    // Only a move and an even scale keep the stored pixels exact.
    if (device.type() > QTransform::TxScale || device.m11() != device.m22() || device.m11() <= 0) {
        surface.paint(painter, card, appearance);
        return;
    }
    const double scale = device.m11();
    const QRectF area = card.adjusted(-shadowMargin, -shadowMargin, shadowMargin, shadowMargin);
    const QRectF pixels = device.mapRect(area);
    const QPoint origin(static_cast<int>(std::floor(pixels.left())), static_cast<int>(std::floor(pixels.top())));
    const QPointF phase = pixels.topLeft() - QPointF(origin);
    const Key key{card.size(), phase,          scale, surface.cornerRadius, surface.emphasized,
                  appearance.dark, appearance.highContrast};
    if (key != key_) {
        const QSize size(static_cast<int>(std::ceil(pixels.right())) - origin.x(),
                         static_cast<int>(std::ceil(pixels.bottom())) - origin.y());
        image_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
        image_.fill(Qt::transparent);
        QPainter p(&image_);
        p.translate(phase);
        p.scale(scale, scale);
        p.translate(-area.topLeft());
        surface.paint(p, card, appearance);
        p.end();
        key_ = key;
        ++renderCount_;
    }
    // One pixel of the image on one pixel of the device: a plain blit, clipped
    // to what the painter repaints.
    painter.save();
    painter.resetTransform();
    const QTransform base = painter.deviceTransform();
    if (base.type() > QTransform::TxScale || base.m11() != base.m22() || base.m11() <= 0) {
        painter.restore();
        surface.paint(painter, card, appearance);
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    image_.setDevicePixelRatio(base.m11());
    painter.drawImage(base.inverted().map(QPointF(origin)), image_);
    painter.restore();
}

}  // namespace ambrel

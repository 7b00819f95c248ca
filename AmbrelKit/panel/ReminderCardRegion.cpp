#include "AmbrelKit/panel/ReminderCardRegion.h"

#include <QPainter>
#include <QPainterPath>

#include "AmbrelKit/panel/AmbrelPalette.h"

namespace ambrel {

bool ReminderCardText::isEnabled() {
    for (auto variant : activeVariants)
        if (variant == "glass-v3") return true;
    return false;
}

std::optional<QColor> ReminderCardRegion::fill(const AmbrelPanelAppearance& appearance, bool reduceTransparency) const {
    if (isAction) return std::nullopt;
    // The opaque control background in place of a tint.
    if (reduceTransparency) return appearance.dark ? QColor(30, 30, 30) : QColor(Qt::white);
    return ambrelWithOpacity(appearance.primary(), appearance.dark ? 0.025 : 0.012);
}

QColor ReminderCardRegion::stroke(const AmbrelPanelAppearance& appearance) const {
    const double opacity = appearance.highContrast ? 0.28 : (isAction ? 0.06 : 0.095);
    QColor primary = appearance.primary();
    primary.setAlphaF(1);
    return ambrelWithOpacity(primary, opacity);
}

void ReminderCardRegion::paint(QPainter& painter, const QRectF& rect, const AmbrelPanelAppearance& appearance,
                               bool reduceTransparency) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect, cornerRadius, cornerRadius);
    if (const auto colour = fill(appearance, reduceTransparency)) painter.fillPath(shape, *colour);
    // An inner border: inset by half the line width.
    const double inset = lineWidth(appearance) / 2;
    QPen pen(stroke(appearance), lineWidth(appearance), Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), cornerRadius - inset, cornerRadius - inset);
    painter.restore();
}

}  // namespace ambrel

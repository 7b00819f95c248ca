#include "QuenbyApp/window/kit/AmbrelCapsuleLabel.h"

#include <QPainter>

#include "QuenbyApp/window/kit/AmbrelKitStyle.h"

namespace quenby::app::kit {

AmbrelCapsuleLabel::AmbrelCapsuleLabel(const QString& text, AmbrelCapsuleStyle style, QWidget* parent)
    : QLabel(text, parent), style_(style) {
    setTextFormat(Qt::PlainText);
    setFont(kit::font(style_.pointSize, QFont::DemiBold));
    setContentsMargins(8, style_.verticalPadding, 8, style_.verticalPadding);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, kit::tint(KitTint::secondary, pal));
    setPalette(pal);
}

void AmbrelCapsuleLabel::paintEvent(QPaintEvent* event) {
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (style_.strokeOpacity > 0) p.setPen(QPen(kit::primary(palette(), style_.strokeOpacity), style_.strokeWidth));
        else p.setPen(Qt::NoPen);
        p.setBrush(kit::primary(palette(), style_.fillOpacity));
        // Half a pixel in, so an outline is not cut at the edges.
        const qreal inset = style_.strokeOpacity > 0 ? 0.5 : 0;
        const QRectF r = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }
    QLabel::paintEvent(event);
}

}  // namespace quenby::app::kit

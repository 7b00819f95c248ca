#include "QuenbyApp/window/kit/AmbrelFilledPanel.h"

#include <QPainter>

namespace quenby::app::kit {

AmbrelFilledPanel::AmbrelFilledPanel(QColor fill, std::optional<qreal> radius, QWidget* parent)
    : QWidget(parent), fill_(fill), radius_(radius) {}

void AmbrelFilledPanel::followPalette(const AmbrelPaletteRecolour& recolour) {
    if (followColour(fill_, recolour)) update();
}

void AmbrelFilledPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill_);
    const QRectF r(rect());
    const qreal radius = radius_.value_or(r.height() / 2);
    p.drawRoundedRect(r, radius, radius);
}

}  // namespace quenby::app::kit

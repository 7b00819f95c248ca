#include "QuenbyApp/window/kit/AmbrelDivider.h"

#include <QPainter>

#include "QuenbyApp/window/kit/AmbrelKitStyle.h"

namespace quenby::app::kit {

namespace {
// How strong the system divider is against the text colour.
constexpr qreal kDividerStrength = 0.1;
}  // namespace

AmbrelDivider::AmbrelDivider(qreal opacity, int inset, QWidget* parent)
    : QWidget(parent), opacity_(opacity), inset_(inset) {
    setFixedHeight(1);
}

void AmbrelDivider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(QRectF(inset_, 0, width() - 2 * inset_, 1), primary(palette(), kDividerStrength * opacity_));
}

}  // namespace quenby::app::kit

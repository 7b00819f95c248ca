#include "QuenbyApp/window/kit/AmbrelSymbolTile.h"

#include <QPainter>

#include "QuenbyApp/window/kit/AmbrelKitStyle.h"

namespace quenby::app::kit {

AmbrelSymbolTile::AmbrelSymbolTile(const std::string& symbol, const QColor& tint, const Look& look, QWidget* parent)
    : QWidget(parent), symbol_(symbol), tint_(tint), look_(look) {
    const int margin = look.shadow ? 4 : 0;
    setFixedSize(look.size + 2 * margin, look.size + 2 * margin);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AmbrelSymbolTile::setSymbolColor(const QColor& tint) {
    if (tint == tint_) return;
    tint_ = tint;
    update();
}

void AmbrelSymbolTile::setSymbol(const std::string& symbol) {
    if (symbol == symbol_) return;
    symbol_ = symbol;
    update();
}

void AmbrelSymbolTile::setBackgroundVisible(bool visible) {
    if (visible == backgroundVisible_) return;
    backgroundVisible_ = visible;
    update();
}

void AmbrelSymbolTile::followPalette(const AmbrelPaletteRecolour& recolour) {
    if (followColour(tint_, recolour)) update();
}

void AmbrelSymbolTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int margin = look_.shadow ? 4 : 0;
    const QRectF tile(margin, margin, look_.size, look_.size);
    if (backgroundVisible_) {
        if (look_.shadow) {
            p.setPen(Qt::NoPen);
            for (int i = 1; i <= 3; ++i) {
                p.setBrush(QColor::fromRgbF(0, 0, 0, 0.045F / static_cast<float>(i)));
                p.drawRoundedRect(tile.translated(0, 2.5).adjusted(-i * 0.8, -i * 0.5, i * 0.8, i * 0.8),
                                  look_.radius + i, look_.radius + i);
            }
        }
        paintTile(p, tile, look_.radius, palette(), look_.strokeOpacity, look_.strokeWidth);
    }
    const QPixmap symbol = symbolPixmap(symbol_, tint_, look_.symbolPixels, devicePixelRatioF());
    const QSizeF size = QSizeF(symbol.size()) / symbol.devicePixelRatio();
    p.drawPixmap(QPointF(tile.center().x() - size.width() / 2, tile.center().y() - size.height() / 2), symbol);
}

}  // namespace quenby::app::kit

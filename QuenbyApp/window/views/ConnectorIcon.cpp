#include "QuenbyApp/window/views/ConnectorIcon.h"

#include <QPainter>
#include <QPainterPath>

#include "QuenbyApp/window/kit/AmbrelKitStyle.h"

namespace quenby::app {

ThemeColor connectorIconColor(ConnectorProvider provider) {
    switch (provider) {
        case ConnectorProvider::tidewell: return AmbrelTheme::accent;
        case ConnectorProvider::wecom: return AmbrelTheme::positive;
        case ConnectorProvider::dingtalk: return AmbrelTheme::systemCyan;
        case ConnectorProvider::systemCalendar: return AmbrelTheme::risk;
    }
    return AmbrelTheme::accent;
}

ConnectorIcon::ConnectorIcon(ConnectorProvider provider, QWidget* parent) : QWidget(parent), provider_(provider) {
    setFixedSize(kSize, kSize);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ConnectorIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = kit::color(connectorIconColor(provider_));
    QColor ground = colour;
    ground.setAlphaF(0.10F);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(rect()), 13, 13);
    painter.fillPath(tile, ground);
    constexpr int symbol = 22;
    const QPixmap pixmap =
        kit::symbolPixmap(std::string(connectorProviderSymbol(provider_)), colour, symbol, devicePixelRatioF());
    painter.drawPixmap(QRectF((kSize - symbol) / 2.0, (kSize - symbol) / 2.0, symbol, symbol), pixmap,
                       QRectF(pixmap.rect()));
}

}  // namespace quenby::app

#include "QuenbyApp/window/kit/AmbrelPageHeader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "QuenbyApp/window/kit/AmbrelKitStyle.h"
#include "QuenbyApp/window/kit/AmbrelSymbolTile.h"

namespace quenby::app::kit {

AmbrelPageHeader::AmbrelPageHeader(const QString& title, const QString& subtitle, const std::string& symbol,
                                   const QColor& tint, const QFont& subtitleFont, const QColor& subtitleColor,
                                   QWidget* parent)
    : QWidget(parent) {
    setObjectName("pageHeader");
    auto* row = new QHBoxLayout(this);
    // The tile's shadow margin (4) is taken from the padding around it.
    row->setContentsMargins(24 - 4, 18 - 4, 24, 14 - 4);
    row->setSpacing(13 - 4);
    QColor symbolTint = tint;
    symbolTint.setAlphaF(symbolTint.alphaF() * 0.78F);
    row->addWidget(new AmbrelSymbolTile(symbol, symbolTint, {38, 12, 17, 0.09, 0.8, true}, this), 0,
                   Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* titleLabel = plainLabel(title, kit::font(20, QFont::Bold), primary(palette()), this);
    titleLabel->setObjectName("pageTitle");
    texts->addWidget(titleLabel);
    texts->addWidget(plainLabel(subtitle, subtitleFont, subtitleColor, this));
    row->addLayout(texts, 1);
}

void AmbrelPageHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(QRectF(24, height() - 1, width() - 48, 1), primary(palette(), 0.045));
}

}  // namespace quenby::app::kit

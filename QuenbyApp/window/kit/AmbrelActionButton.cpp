#include "QuenbyApp/window/kit/AmbrelActionButton.h"

#include <QFontMetrics>
#include <QPainter>

#include "QuenbyApp/window/kit/AmbrelKitStyle.h"

namespace quenby::app::kit {

namespace {
constexpr int kSymbolPixels = 12;
constexpr int kSymbolGap = 5;
}  // namespace

AmbrelActionButton::AmbrelActionButton(const QString& title, Style style, QWidget* parent)
    : QAbstractButton(parent), style_(style) {
    setText(title);
    setAccessibleName(title);
    tint_ = style == Style::kit ? primary(palette()) : color(AmbrelTheme::accent);
    font_ = style == Style::kit ? kit::font(11.5, QFont::DemiBold) : kit::font(11, QFont::Medium);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void AmbrelActionButton::setSymbol(const std::string& symbol) {
    symbol_ = symbol;
    updateGeometry();
    update();
}

void AmbrelActionButton::setTint(const QColor& tint) {
    tint_ = tint;
    update();
}

void AmbrelActionButton::followPalette(const AmbrelPaletteRecolour& recolour) {
    if (followColour(tint_, recolour)) update();
}

void AmbrelActionButton::setLabelFont(const QFont& f) {
    font_ = f;
    updateGeometry();
    update();
}

void AmbrelActionButton::setLeadingRoom(int pixels) {
    leadingRoom_ = pixels;
    updateGeometry();
    update();
}

QSize AmbrelActionButton::sizeHint() const {
    const QFontMetrics metrics(font_);
    int width = metrics.horizontalAdvance(text()) + 20 + leadingRoom_;
    if (!symbol_.empty()) width += kSymbolPixels + kSymbolGap;
    return {width, metrics.height() + 12};
}

void AmbrelActionButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool enabled = isEnabled();
    QColor label;
    switch (style_) {
        case Style::kit: {
            QColor fill = tint_;
            fill.setAlphaF(isDown() ? 0.095F : 0.045F);
            QColor stroke = tint_;
            stroke.setAlphaF(enabled ? 0.14F : 0.055F);
            p.setBrush(fill);
            p.setPen(QPen(stroke, 0.75));
            p.drawRoundedRect(frame, 8, 8);
            label = enabled ? tint_ : tint(KitTint::secondary, palette(), 0.52);
            break;
        }
        case Style::prominent: {
            QColor fill = tint_;
            if (!enabled) fill.setAlphaF(0.35F);
            else if (isDown()) fill = fill.darker(115);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(frame, 6, 6);
            label = QColor(255, 255, 255, enabled ? 255 : 200);
            break;
        }
        case Style::bordered: {
            p.setBrush(isDown() ? primary(palette(), 0.1) : materialColor(Material::thick, palette()));
            p.setPen(QPen(primary(palette(), 0.16), 0.75));
            p.drawRoundedRect(frame, 6, 6);
            label = enabled ? primary(palette()) : tint(KitTint::secondary, palette(), 0.6);
            break;
        }
    }
    const QFontMetrics metrics(font_);
    const int textWidth = metrics.horizontalAdvance(text());
    const int contentWidth = textWidth + (symbol_.empty() ? 0 : kSymbolPixels + kSymbolGap) + leadingRoom_;
    qreal x = (width() - contentWidth) / 2.0 + leadingRoom_;
    if (!symbol_.empty()) {
        const QPixmap symbol = symbolPixmap(symbol_, label, kSymbolPixels, devicePixelRatioF());
        p.drawPixmap(QPointF(x, (height() - kSymbolPixels) / 2.0), symbol);
        x += kSymbolPixels + kSymbolGap;
    }
    p.setFont(font_);
    p.setPen(label);
    p.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

}  // namespace quenby::app::kit

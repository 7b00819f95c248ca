#include "AmbrelKit/radar/WorkRadarStyle.h"

#include "AmbrelKit/panel/AmbrelPalette.h"
#include "AmbrelKit/panel/AmbrelPanelAppearance.h"
#include "AmbrelKit/panel/AmbrelSymbols.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QToolButton>

#include <algorithm>

namespace ambrel {

namespace {
AmbrelPanelAppearance& currentAppearance() {
    static AmbrelPanelAppearance appearance;
    return appearance;
}
}  // namespace

void WorkRadarStyle::setAppearance(const AmbrelPanelAppearance& appearance) { currentAppearance() = appearance; }

const AmbrelPanelAppearance& WorkRadarStyle::appearance() { return currentAppearance(); }

QColor WorkRadarStyle::color(WorkRadarTone tone, double opacity) {
    switch (tone) {
        case WorkRadarTone::accent: return ambrelWithOpacity(AmbrelPalette::accent(), opacity);
        case WorkRadarTone::positive: return ambrelWithOpacity(AmbrelPalette::positive(), opacity);
        case WorkRadarTone::risk: return ambrelWithOpacity(AmbrelPalette::risk(), opacity);
        case WorkRadarTone::waiting: return ambrelWithOpacity(AmbrelPalette::waiting(), opacity);
        case WorkRadarTone::violet: return ambrelWithOpacity(AmbrelPalette::violet(), opacity);
        case WorkRadarTone::secondary: break;
    }
    return secondary(opacity);
}

// ambrelWithOpacity already scales the colour's own alpha.
QColor WorkRadarStyle::label(double opacity) { return ambrelWithOpacity(appearance().primary(), opacity); }

QColor WorkRadarStyle::secondary(double opacity) { return ambrelWithOpacity(appearance().secondary(), opacity); }

QColor WorkRadarStyle::rowFill() {
    const AmbrelPanelAppearance& look = appearance();
    if (look.dark) return QColor::fromRgbF(1, 1, 1, look.highContrast ? 0.12f : 0.07f);
    return QColor::fromRgbF(1, 1, 1, look.highContrast ? 1.0f : 0.92f);
}

QPixmap WorkRadarStyle::symbol(std::string_view symbol, const QColor& color, int size) {
    const qreal scale = qGuiApp && qGuiApp->primaryScreen() ? qGuiApp->primaryScreen()->devicePixelRatio() : 1.0;
    const QImage image = AmbrelSymbols::image(std::string(symbol), static_cast<int>(size * scale), color);
    if (image.isNull()) return {};
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(scale);
    return pixmap;
}

std::string WorkRadarStyle::filledSymbol(std::string_view symbol) {
    const std::string filled = std::string(symbol) + ".fill";
    const auto names = AmbrelSymbols::names();
    return std::ranges::find(names, filled) != names.end() ? filled : std::string(symbol);
}

QLabel* WorkRadarStyle::plainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    return label;
}

QString WorkRadarStyle::plainToolTip(const QString& text) {
    // Wrapped so the escaped entities are read as rich text and shown literally.
    return QStringLiteral("<span>") + text.toHtmlEscaped() + QStringLiteral("</span>");
}

QToolButton* WorkRadarStyle::textButton(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setText(text);
    button->setFont(font);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0px; color: %1; }")
                              .arg(color.name(QColor::HexArgb)));
    return button;
}

}  // namespace ambrel

namespace ambrel {

QLabel* WorkRadarStyle::symbolLabel(std::string_view symbol, const QColor& color, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(WorkRadarStyle::symbol(symbol, color, size));
    label->setFixedSize(size, size);
    return label;
}

void WorkRadarStyle::retire(QWidget* widget) {
    if (QWidget* parent = widget->parentWidget(); parent && parent->layout()) parent->layout()->removeWidget(widget);
    widget->hide();
    widget->deleteLater();
}

void WorkRadarStyle::clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) retire(widget);
        if (QLayout* child = item->layout()) clearLayout(child);
        delete item;
    }
}

}  // namespace ambrel

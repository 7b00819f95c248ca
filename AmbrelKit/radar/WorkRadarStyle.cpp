#include "AmbrelKit/radar/WorkRadarStyle.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>
#include <QToolButton>

#include <array>
#include <utility>

namespace ambrel {

namespace {

constexpr const char* kSymbolFolder = "/usr/share/bootstrap-icons/svg/";

// Symbol names to bootstrap-icons files.
constexpr std::array<std::pair<std::string_view, const char*>, 27> kSymbols{{
    {"arrow.up.right.circle", "arrow-up-right-circle"},
    {"arrow.up.right.circle.fill", "arrow-up-right-circle-fill"},
    {"hourglass", "hourglass-split"},
    {"exclamationmark.triangle", "exclamation-triangle"},
    {"exclamationmark.triangle.fill", "exclamation-triangle-fill"},
    {"tray", "inbox"},
    {"tray.fill", "inbox-fill"},
    {"testtube.2", "clipboard-check"},
    {"questionmark.circle", "question-circle"},
    {"exclamationmark.octagon", "exclamation-octagon"},
    {"circle.dotted", "record-circle"},
    {"circle", "circle"},
    {"clock", "clock"},
    {"chevron.up", "chevron-up"},
    {"chevron.down", "chevron-down"},
    {"chevron.right", "chevron-right"},
    {"checkmark", "check-lg"},
    {"checkmark.circle", "check-circle"},
    {"checkmark.circle.fill", "check-circle-fill"},
    {"xmark", "x-lg"},
    {"macwindow", "window"},
    {"arrow.clockwise", "arrow-clockwise"},
    {"minus", "dash-lg"},
    {"hand.draw", "hand-index"},
    {"archivebox", "archive"},
    {"arrow.uturn.backward", "arrow-counterclockwise"},
    {"wand.and.stars", "magic"},
}};

}  // namespace

QColor WorkRadarStyle::color(WorkRadarTone tone, double opacity) {
    QColor c;
    switch (tone) {
        case WorkRadarTone::accent: c = QColor(0x2f, 0x6f, 0xeb); break;
        case WorkRadarTone::positive: c = QColor(0x2e, 0xa0, 0x5a); break;
        case WorkRadarTone::risk: c = QColor(0xd9, 0x48, 0x3b); break;
        case WorkRadarTone::waiting: c = QColor(0xc9, 0x8a, 0x1b); break;
        case WorkRadarTone::violet: c = QColor(0x7b, 0x5c, 0xd6); break;
        case WorkRadarTone::secondary: c = QColor(0x6e, 0x6e, 0x73); break;
    }
    c.setAlphaF(static_cast<float>(opacity));
    return c;
}

QColor WorkRadarStyle::label(double opacity) {
    QColor c(0x1d, 0x1d, 0x1f);
    c.setAlphaF(static_cast<float>(opacity));
    return c;
}

QColor WorkRadarStyle::secondary(double opacity) { return color(WorkRadarTone::secondary, opacity); }

QFont WorkRadarStyle::font(double pointSize, QFont::Weight weight) {
    QFont f(QStringLiteral("Noto Sans CJK SC"));
    // Sizes are given in the panel's points, which are pixels at 96 dpi.
    f.setPointSizeF(pointSize * 0.75);
    f.setWeight(weight);
    return f;
}

QPixmap WorkRadarStyle::symbol(std::string_view symbol, const QColor& color, int size) {
    const char* file = nullptr;
    for (const auto& [name, path] : kSymbols) {
        if (name == symbol) file = path;
    }
    if (!file) return {};
    QSvgRenderer renderer(QString::fromLatin1(kSymbolFolder) + QLatin1String(file) + QStringLiteral(".svg"));
    if (!renderer.isValid()) return {};
    const qreal scale = qGuiApp && qGuiApp->primaryScreen() ? qGuiApp->primaryScreen()->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(size, size) * scale);
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(0, 0, size, size));
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(0, 0, size, size), color);
    return pixmap;
}

std::string WorkRadarStyle::filledSymbol(std::string_view symbol) {
    const std::string filled = std::string(symbol) + ".fill";
    for (const auto& entry : kSymbols) {
        if (entry.first == filled) return filled;
    }
    return std::string(symbol);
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

void WorkRadarStyle::clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) delete widget;
        if (QLayout* child = item->layout()) clearLayout(child);
        delete item;
    }
}

}  // namespace ambrel

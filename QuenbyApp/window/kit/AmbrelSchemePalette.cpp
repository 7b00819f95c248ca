#include "QuenbyApp/window/kit/AmbrelSchemePalette.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QWidget>

#include <algorithm>

#include "QuenbyApp/window/kit/AmbrelKitStyle.h"

namespace quenby::app::kit {

namespace {

constexpr QPalette::ColorRole kTextRoles[] = {QPalette::WindowText, QPalette::Text, QPalette::ButtonText};

// The colour of `after` that takes the place of `color`, when `color` is one
// of `before`'s text colours at some opacity; else an invalid colour.
QColor followed(const QColor& color, const QPalette& before, const QPalette& after) {
    for (const QPalette::ColorRole role : kTextRoles) {
        const QColor from = before.color(QPalette::Active, role);
        if (color.rgb() != from.rgb()) continue;
        QColor to = after.color(QPalette::Active, role);
        to.setAlphaF(std::clamp(color.alphaF() * to.alphaF() / std::max(from.alphaF(), 0.001F), 0.0F, 1.0F));
        return to;
    }
    return {};
}

// The roles `widget` set itself, those in a text colour moved.
void followOwnPalette(QWidget* widget, const AmbrelPaletteRecolour& recolour) {
    const QPalette own = widget->palette();
    QPalette next;
    bool changed = false;
    for (int g = 0; g < QPalette::NColorGroups; ++g) {
        for (int r = 0; r < QPalette::NColorRoles; ++r) {
            const auto group = static_cast<QPalette::ColorGroup>(g);
            const auto role = static_cast<QPalette::ColorRole>(r);
            if (role == QPalette::NoRole || !own.isBrushSet(group, role)) continue;
            QBrush brush = own.brush(group, role);
            if (brush.style() == Qt::SolidPattern) {
                if (const QColor to = recolour(brush.color()); to.isValid()) {
                    brush.setColor(to);
                    changed = true;
                }
            }
            next.setBrush(group, role, brush);
        }
    }
    if (changed) widget->setPalette(next);
}

// An icon made of one symbol image, drawn again; any other icon as it is.
QIcon followedIcon(const QIcon& icon, const AmbrelPaletteRecolour& recolour) {
    if (icon.isNull()) return icon;
    // The icon hands back its own image only at the ratio it was drawn for.
    for (const QSize size : icon.availableSizes()) {
        for (const qreal ratio : {1.0, 2.0, 3.0, 1.5, 1.25, 1.75, 2.5}) {
            const QSize logical = size / ratio;
            if (logical * ratio != size) continue;
            const QPixmap stored = icon.pixmap(logical, ratio);
            const QPixmap next = recolouredSymbol(stored, recolour);
            if (next.cacheKey() != stored.cacheKey()) return QIcon(next);
        }
    }
    return icon;
}

}  // namespace

AmbrelPaletteFollower::~AmbrelPaletteFollower() = default;

bool followColour(QColor& colour, const AmbrelPaletteRecolour& recolour) {
    const QColor next = recolour(colour);
    if (!next.isValid()) return false;
    colour = next;
    return true;
}

QPalette schemePalette(bool dark) {
    const QColor text = dark ? QColor(235, 235, 240) : QColor(28, 28, 30);
    const QColor disabled = dark ? QColor(128, 128, 136) : QColor(150, 150, 156);
    QPalette p;
    p.setColor(QPalette::Window, dark ? QColor(36, 37, 43) : QColor(239, 240, 244));
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, dark ? QColor(28, 29, 34) : QColor(255, 255, 255));
    p.setColor(QPalette::AlternateBase, dark ? QColor(44, 45, 52) : QColor(245, 245, 248));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, dark ? QColor(52, 53, 60) : QColor(246, 246, 248));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::ToolTipBase, dark ? QColor(52, 53, 60) : QColor(255, 255, 255));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, dark ? QColor(150, 150, 158) : QColor(128, 128, 134));
    p.setColor(QPalette::Highlight, color(AmbrelTheme::accent));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, dark ? QColor(120, 170, 255) : QColor(0, 102, 204));
    p.setColor(QPalette::LinkVisited, dark ? QColor(170, 140, 255) : QColor(85, 26, 139));
    p.setColor(QPalette::Light, dark ? QColor(78, 79, 88) : QColor(255, 255, 255));
    p.setColor(QPalette::Midlight, dark ? QColor(62, 63, 70) : QColor(232, 232, 236));
    p.setColor(QPalette::Mid, dark ? QColor(44, 45, 50) : QColor(184, 184, 190));
    p.setColor(QPalette::Dark, dark ? QColor(20, 20, 24) : QColor(160, 160, 166));
    p.setColor(QPalette::Shadow, Qt::black);
    for (const QPalette::ColorRole role : kTextRoles) p.setColor(QPalette::Disabled, role, disabled);
    return p;
}

void followPalette(const QPalette& before, const QPalette& after) {
    const AmbrelPaletteRecolour recolour = [&before, &after](const QColor& c) { return followed(c, before, after); };
    const bool textChanged = std::any_of(std::begin(kTextRoles), std::end(kTextRoles), [&](QPalette::ColorRole r) {
        return before.color(QPalette::Active, r) != after.color(QPalette::Active, r);
    });
    if (!textChanged) return;
    for (QWidget* widget : QApplication::allWidgets()) {
        if (widget->testAttribute(Qt::WA_SetPalette)) followOwnPalette(widget, recolour);
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            const QPixmap pixmap = label->pixmap();
            if (const QPixmap next = recolouredSymbol(pixmap, recolour); next.cacheKey() != pixmap.cacheKey())
                label->setPixmap(next);
        }
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            if (const QIcon next = followedIcon(button->icon(), recolour); next.cacheKey() != button->icon().cacheKey())
                button->setIcon(next);
        }
        for (QAction* action : widget->actions()) {
            if (const QIcon next = followedIcon(action->icon(), recolour); next.cacheKey() != action->icon().cacheKey())
                action->setIcon(next);
        }
        if (auto* follower = dynamic_cast<AmbrelPaletteFollower*>(widget)) follower->followPalette(recolour);
    }
}

}  // namespace quenby::app::kit

#pragma once

// How the panel draws on this desktop: dark or light, high contrast, reduced
// motion, and the colours and fonts that follow from them. The system's
// regular material has no counterpart here; the surface fill below stands in
// for it (a near-opaque tint of the window colour).

#include <QColor>
#include <QFont>

namespace ambrel {

struct AmbrelPanelAppearance {
    bool dark = false;
    bool highContrast = false;
    bool reduceMotion = false;

    // Text and symbols.
    QColor primary() const;
    QColor secondary() const;
    QColor tertiary() const;
    QColor quaternary() const;
    // The card's fill in place of the system material.
    QColor surfaceFill() const;
    // Hairlines and quiet fills inside a card.
    QColor separator() const;
    QColor quietFill() const;

    // Noto Sans CJK SC at `pointSize` layout points (pixels at 96 DPI), with `weight`.
    static QFont font(double pointSize, QFont::Weight weight = QFont::Normal);

    friend bool operator==(const AmbrelPanelAppearance&, const AmbrelPanelAppearance&) = default;
};

}  // namespace ambrel

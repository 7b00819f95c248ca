#include "AmbrelKit/panel/AmbrelPanelAppearance.h"

#include <QStringList>

namespace ambrel {

namespace {
QColor grey(double level, double opacity) {
    return QColor::fromRgbF(static_cast<float>(level), static_cast<float>(level), static_cast<float>(level),
                            static_cast<float>(opacity));
}
}  // namespace

QColor AmbrelPanelAppearance::primary() const {
    if (dark) return grey(1.0, highContrast ? 1.0 : 0.92);
    return grey(0.0, highContrast ? 1.0 : 0.86);
}

QColor AmbrelPanelAppearance::secondary() const {
    if (dark) return grey(1.0, highContrast ? 0.85 : 0.58);
    return grey(0.0, highContrast ? 0.78 : 0.52);
}

QColor AmbrelPanelAppearance::tertiary() const {
    if (dark) return grey(1.0, highContrast ? 0.7 : 0.34);
    return grey(0.0, highContrast ? 0.62 : 0.28);
}

QColor AmbrelPanelAppearance::quaternary() const {
    if (dark) return grey(1.0, highContrast ? 0.36 : 0.1);
    return grey(0.0, highContrast ? 0.3 : 0.1);
}

QColor AmbrelPanelAppearance::surfaceFill() const {
    if (dark) return QColor::fromRgbF(0.16f, 0.17f, 0.19f, highContrast ? 1.0f : 0.94f);
    return QColor::fromRgbF(0.965f, 0.97f, 0.975f, highContrast ? 1.0f : 0.94f);
}

QColor AmbrelPanelAppearance::separator() const {
    return dark ? grey(1.0, highContrast ? 0.45 : 0.12) : grey(0.0, highContrast ? 0.45 : 0.1);
}

QColor AmbrelPanelAppearance::quietFill() const {
    return dark ? grey(1.0, highContrast ? 0.16 : 0.07) : grey(0.0, highContrast ? 0.12 : 0.045);
}

QFont AmbrelPanelAppearance::font(double pointSize, QFont::Weight weight) {
    QFont font;
    font.setFamilies(QStringList{"Noto Sans CJK SC", "Noto Sans SC", "sans-serif"});
    // The panel's sizes are layout points, one pixel each at the desktop's usual 96 DPI.
    font.setPointSizeF(pointSize * 72.0 / 96.0);
    font.setWeight(weight);
    return font;
}

}  // namespace ambrel

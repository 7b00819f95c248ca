#include "QuenbyApp/period/views/PeriodColors.h"

#include "QuenbyApp/window/kit/AmbrelKitStyle.h"

namespace quenby::app {

QColor periodColor(const WorkPeriodColor& color, const QPalette& palette, qreal opacity) {
    const QColor text = palette.color(QPalette::WindowText);
    const ThemeColor resolved =
        color.resolved(kit::isDark(palette), ThemeColor{text.redF(), text.greenF(), text.blueF(), text.alphaF()});
    QColor out = kit::color(resolved);
    out.setAlphaF(static_cast<float>(out.alphaF() * opacity));
    return out;
}

QColor periodColor(WorkPeriodStyle::Role role, const QPalette& palette, qreal opacity) {
    return periodColor(WorkPeriodStyle::color(role), palette, opacity);
}

}  // namespace quenby::app

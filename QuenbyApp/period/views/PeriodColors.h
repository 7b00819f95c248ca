#pragma once

// The review's colours resolved on a palette at paint time: dark on a dark
// palette, text-based colours from the palette's text colour.

#include <QColor>
#include <QPalette>

#include "QuenbyApp/period/WorkPeriodStyle.h"

namespace quenby::app {

// `color` resolved on `palette`, at `opacity` of its alpha.
QColor periodColor(const WorkPeriodColor& color, const QPalette& palette, qreal opacity = 1.0);
QColor periodColor(WorkPeriodStyle::Role role, const QPalette& palette, qreal opacity = 1.0);

}  // namespace quenby::app

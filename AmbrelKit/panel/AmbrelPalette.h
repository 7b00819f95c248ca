#pragma once

// The panel's five accent colours (opaque sRGB). Which status takes which
// colour is decided by the views that use them.

#include <QColor>

namespace ambrel {

struct AmbrelPalette {
    static QColor accent() { return QColor::fromRgbF(0.34f, 0.51f, 0.98f); }
    static QColor violet() { return QColor::fromRgbF(0.58f, 0.38f, 0.96f); }
    static QColor positive() { return QColor::fromRgbF(0.24f, 0.72f, 0.51f); }
    static QColor waiting() { return QColor::fromRgbF(0.86f, 0.61f, 0.22f); }
    static QColor risk() { return QColor::fromRgbF(0.93f, 0.36f, 0.36f); }
};

// `colour` at `opacity` (0...1).
QColor ambrelWithOpacity(QColor colour, double opacity);

}  // namespace ambrel

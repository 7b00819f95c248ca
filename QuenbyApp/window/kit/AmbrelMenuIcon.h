#pragma once

// The monochrome product glyph of the tray: a faint outer ring and three
// orbits turned 0, 60 and 120 degrees. Drawn on demand in one colour, so it
// stays sharp at every scale and takes the panel's light or dark text colour.

#include <QColor>
#include <QImage>

namespace quenby::app::kit {

class AmbrelMenuIcon {
public:
    AmbrelMenuIcon() = delete;
    static constexpr int kSize = 18;

    // The glyph at `size` points and `devicePixelRatio`, in `color`.
    static QImage image(const QColor& color, int size = kSize, qreal devicePixelRatio = 1.0);
};

}  // namespace quenby::app::kit

#pragma once

// The application's palettes for the desktop's light and dark schemes, and
// how the colours that views took from one palette follow the next. Views
// are built from the palette of their time: labels, symbol images and icons
// keep a colour of its text (at some opacity). When the palette changes,
// those move to the new palette's text colour at the opacity each had;
// everything painted from the palette follows by itself. Main thread only.

#include <QColor>
#include <QPalette>

#include <functional>

namespace quenby::app::kit {

// The colour that takes the place of a colour of the old palette; an
// invalid colour where it stays.
using AmbrelPaletteRecolour = std::function<QColor(const QColor&)>;

// A widget that keeps colours of its own, taken from the palette it was
// built on (a tint, a fill, an image): it moves them on a change of palette.
class AmbrelPaletteFollower {
public:
    virtual ~AmbrelPaletteFollower();
    virtual void followPalette(const AmbrelPaletteRecolour& recolour) = 0;
};

// Moves `colour` as `recolour` says; answers whether it moved.
bool followColour(QColor& colour, const AmbrelPaletteRecolour& recolour);

// The palette of the windows where the desktop names a scheme (light or
// dark) that the Qt palette does not show.
QPalette schemePalette(bool dark);

// Moves every widget's own palette colours, symbol images (kit::symbolPixmap)
// and icons made of them that are in one of `before`'s text colours to the
// same colour of `after`, keeping their opacity, and has every
// AmbrelPaletteFollower move its own. Other colours stay.
void followPalette(const QPalette& before, const QPalette& after);

}  // namespace quenby::app::kit

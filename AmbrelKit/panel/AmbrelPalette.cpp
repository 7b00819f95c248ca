#include "AmbrelKit/panel/AmbrelPalette.h"

#include <algorithm>

namespace ambrel {

QColor ambrelWithOpacity(QColor colour, double opacity) {
    colour.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0) * colour.alphaF()));
    return colour;
}

}  // namespace ambrel

#pragma once

// The field: the round, softly coloured mark that stands for Ambrel in the
// panel. Four layers (a pale body with a ring of colour and a rim, then three
// stacks of soft orbits) drawn with QPainter into images once per size and
// activity; the still mark composes them, the animated mark moves them.
// Main thread only (QImage painting is fine elsewhere, but the caches are not
// locked).

#include <QColor>
#include <QImage>
#include <QRectF>

class QPainter;

namespace ambrel {

// The field's nine colours (sRGB), at an opacity.
struct AmbrelFieldColor {
    static QColor silver(double opacity = 1);
    static QColor mist(double opacity = 1);
    static QColor aquaMist(double opacity = 1);
    static QColor sky(double opacity = 1);
    static QColor aqua(double opacity = 1);
    static QColor iris(double opacity = 1);
    static QColor warm(double opacity = 1);
    static QColor warmPearl(double opacity = 1);
    static QColor deepBlue(double opacity = 1);
};

enum class AmbrelFieldLayer { base, broad, focused, caustic };

struct AmbrelFieldArtwork {
    static constexpr double stillBreath = 0.42;
    static constexpr double stillDrift = 0;

    struct Shadow {
        QColor colour;
        double radius;
    };
    struct LayerTransform {
        double scale;
        double rotation;  // degrees
    };

    static double energy(bool isActive) { return isActive ? 1.0 : 0.76; }
    static Shadow shadow(double size, bool isActive);
    // The still drawing's scale and rotation of an orbit layer (the base has none).
    static LayerTransform stillTransform(AmbrelFieldLayer layer, bool isActive, double breath, double drift);
    // The orbit layer's opacity at `size` with `energy`.
    static double orbitOpacity(AmbrelFieldLayer layer, double size, double energy);
    static double rimLineWidth(double size);
    static double causticLineWidth(double size);

    // One layer, `size` points square at `ratio` pixels per point, on a
    // transparent ground. Orbit layers take the energy of `isActive`; the base
    // takes `breath` and `drift`.
    static QImage renderLayer(AmbrelFieldLayer layer, double size, bool isActive, double ratio = 1,
                              double breath = stillBreath, double drift = stillDrift);
    // The shadow under the field: a blurred disc, drawn into a square of
    // `size` + 2 × margin(size) points with the field centred.
    static double shadowMargin(double size, bool isActive);
    static QImage renderShadow(double size, bool isActive, double ratio = 1);
    // The whole still drawing, `size` square (the shadow clipped to the square).
    static QImage render(double size, bool isActive, double ratio = 1, double breath = stillBreath,
                         double drift = stillDrift);
    // The still drawing without its shadow, `size` square: the product's mark
    // wherever it stands outside the panel.
    static QImage renderField(double size, bool isActive, double ratio = 1);
    // Draws the still drawing filling `frame` (a square), with its shadow
    // spilling outside; images are cached by pixel size and activity.
    static void paint(QPainter& painter, const QRectF& frame, bool isActive);

    // An approximate Gaussian blur of standard deviation about `radius` pixels.
    static QImage blurred(const QImage& image, double radius);
};

}  // namespace ambrel

#pragma once

// The card surface under every panel surface: a fill in place of the system
// material, an edge highlight from top-left to bottom-right and two shadows.
// A surrounding container that draws the surface itself (the capsule morph,
// the size resolver's measuring copy) marks the card externally managed, and
// the card then draws nothing of it.

#include <QColor>
#include <QRectF>

#include "AmbrelKit/panel/AmbrelPanelAppearance.h"

class QPainter;
class QWidget;

namespace ambrel {

struct AmbrelPanelSurface {
    struct Shadow {
        double opacity;  // of black
        double radius;
        double offsetY;
    };

    double cornerRadius = 24;
    bool emphasized = false;
    bool externallyManaged = false;

    static constexpr double capsuleCornerRadius = 21;
    static constexpr double cardCornerRadius = 24;
    static constexpr double strokeWidth = 0.8;
    // The transition container's radius at `expansion` (0 capsule ... 1 card).
    static double transitionCornerRadius(double expansion) { return capsuleCornerRadius + 3 * expansion; }
    // Room the shadows need around the card on every side.
    static constexpr double shadowMargin = 12;

    // The edge gradient's two colours: white, then the primary colour.
    QColor edgeHighlight() const;
    QColor edgeShade(const AmbrelPanelAppearance& appearance) const;
    Shadow outerShadow() const { return {emphasized ? 0.11 : 0.075, 9, 3}; }
    Shadow tightShadow() const { return {emphasized ? 0.12 : 0.08, 2.5, 1}; }

    // The mark a container sets on a surface view that it draws the surface for.
    static void setExternallyManaged(QWidget& view, bool managed);
    static bool isExternallyManaged(const QWidget& view);

    // Draws the surface for a card filling `card`; nothing when externally managed.
    void paint(QPainter& painter, const QRectF& card, const AmbrelPanelAppearance& appearance) const;
};

}  // namespace ambrel

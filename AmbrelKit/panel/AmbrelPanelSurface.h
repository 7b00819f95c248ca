#pragma once

// The card surface under every panel surface: a fill in place of the system
// material, an edge highlight from top-left to bottom-right and two shadows.
// A surrounding container that draws the surface itself (the capsule morph,
// the size resolver's measuring copy) marks the card externally managed, and
// the card then draws nothing of it.

#include <QColor>
#include <QImage>
#include <QRectF>

#include <optional>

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

    // A view's surface kept as one image in device pixels, so that a repaint
    // under a moving orb is a blit of the dirty part instead of a dozen soft
    // shadow paths. Drawn again whenever anything it shows changes. Painters
    // that rotate or shear draw directly. Main thread only.
    class Cache {
    public:
        void paint(QPainter& painter, const AmbrelPanelSurface& surface, const QRectF& card,
                   const AmbrelPanelAppearance& appearance);
        // How many times the image was drawn.
        int renderCount() const { return renderCount_; }

    private:
        struct Key {
            QSizeF cardSize;
            QPointF phase;  // the card's offset from the pixel grid
            double scale;   // device pixels per point
            double cornerRadius;
            bool emphasized;
            bool dark;
            bool highContrast;
            friend bool operator==(const Key&, const Key&) = default;
        };
        std::optional<Key> key_;
        QImage image_;
        int renderCount_ = 0;
    };
};

}  // namespace ambrel

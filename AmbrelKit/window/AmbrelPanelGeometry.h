#pragma once

// Where the panel window goes, as plain functions over the screens in Qt's
// global coordinates (top-left origin, y downwards): the first placement at
// the pointer's screen, the anchor the panel keeps across surfaces, the
// drag, the radar resize with a fixed top edge, and the clamping into a
// screen's available area.

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

#include "AmbrelKit/model/AmbrelPanelState.h"
#include "QuenbyCore/capture/CaptureCoordinatorServices.h"

namespace ambrel {

// A screen in Qt's logical points. On X11 Qt keeps each screen's top-left
// at its device-pixel position and scales sizes by the screen's ratio.
struct AmbrelScreen {
    QString name;  // identifies the screen across placements
    QRectF geometry;
    QRectF available;  // without panels and docks
    double devicePixelRatio = 1;
};

// The anchor and the screen the panel was last placed on.
struct AmbrelPanelPlacement {
    std::optional<QPointF> anchoredTopRight;
    std::optional<QString> screen;
};

struct AmbrelPanelGeometry {
    static constexpr double minimumWorkRadarHeight = 360;
    static constexpr double maximumWorkRadarHeight = 760;
    static constexpr double defaultWorkRadarHeight = 500;
    static constexpr double rightMargin = 20;
    static constexpr double topMargin = 68;
    static constexpr double resizeBottomMargin = 12;
    // The area used when no screen is known.
    static QRectF fallbackArea() { return {0, 0, 1440, 900}; }

    // A stored radar height: clamped to 360...760; missing or not positive: 500.
    static double workRadarHeight(std::optional<double> stored);

    // Keeps the size and moves the frame inside `bounds`; a frame larger than
    // the bounds ends at their top-left edge.
    static QRectF clampedFrame(const QRectF& frame, const QRectF& bounds);
    static std::optional<size_t> displayContaining(const std::vector<AmbrelScreen>& screens, const QPointF& point);

    // A rectangle in logical points as X root-window pixels, the unit the
    // capture pipeline compares input locations in: scaled by the ratio of
    // the screen under its centre (else the first screen) about that
    // screen's top-left, rounded outwards to whole pixels.
    static quenby::ScreenPixelRect screenPixels(const QRectF& logical, const std::vector<AmbrelScreen>& screens);

    // The window frame for `requested` on `surface`. First placement: the
    // pointer's screen, 20 from its right edge and 68 below its top; later the
    // remembered screen at the anchor. Updates `placement`.
    static QRectF frame(const QSizeF& requested, AmbrelPanelState::Surface surface,
                        const std::vector<AmbrelScreen>& screens, const QPointF& pointer,
                        const std::optional<QRectF>& currentFrame, AmbrelPanelPlacement& placement);

    // The window moved by `delta` from `origin`, kept inside the available area
    // of the screen under its centre (else `fallbackScreen`'s). Updates `placement`.
    static QRectF draggedFrame(const QRectF& origin, const QPointF& delta, const std::vector<AmbrelScreen>& screens,
                               std::optional<size_t> fallbackScreen, AmbrelPanelPlacement& placement);

    // The radar resized by `translation` (positive downwards) from `origin`:
    // 360...760 and no lower than 12 above the available bottom, top edge fixed.
    static QRectF resizedRadarFrame(const QRectF& origin, double translation, const std::vector<AmbrelScreen>& screens,
                                    std::optional<size_t> windowScreen);
};

// The screens as the panel sees them, in the system's order (the primary first).
std::vector<AmbrelScreen> ambrelScreens();

}  // namespace ambrel

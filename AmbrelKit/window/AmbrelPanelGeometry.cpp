#include "AmbrelKit/window/AmbrelPanelGeometry.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace ambrel {

std::vector<AmbrelScreen> ambrelScreens() {
    std::vector<AmbrelScreen> screens;
    QList<QScreen*> all = QGuiApplication::screens();
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary) all.removeOne(primary), all.prepend(primary);
    for (QScreen* screen : all) {
        screens.push_back({screen->name(), QRectF(screen->geometry()), QRectF(screen->availableGeometry()),
                           screen->devicePixelRatio()});
    }
    return screens;
}

double AmbrelPanelGeometry::workRadarHeight(std::optional<double> stored) {
    if (!stored || !std::isfinite(*stored) || *stored <= 0) return defaultWorkRadarHeight;
    return std::clamp(*stored, minimumWorkRadarHeight, maximumWorkRadarHeight);
}

QRectF AmbrelPanelGeometry::clampedFrame(const QRectF& frame, const QRectF& bounds) {
    const double x = std::min(std::max(bounds.left(), bounds.right() - frame.width()), std::max(frame.left(), bounds.left()));
    const double y = std::min(std::max(bounds.top(), bounds.bottom() - frame.height()), std::max(frame.top(), bounds.top()));
    return {x, y, frame.width(), frame.height()};
}

std::optional<size_t> AmbrelPanelGeometry::displayContaining(const std::vector<AmbrelScreen>& screens,
                                                             const QPointF& point) {
    for (size_t i = 0; i < screens.size(); ++i) {
        const QRectF& g = screens[i].geometry;
        // Half-open, so a point on the seam between two screens has one owner.
        if (point.x() >= g.left() && point.x() < g.right() && point.y() >= g.top() && point.y() < g.bottom()) return i;
    }
    return std::nullopt;
}

quenby::ScreenPixelRect AmbrelPanelGeometry::screenPixels(const QRectF& logical,
                                                          const std::vector<AmbrelScreen>& screens) {
    double ratio = 1;
    QPointF origin;
    const auto index = displayContaining(screens, logical.center());
    if (index || !screens.empty()) {
        const AmbrelScreen& screen = screens[index.value_or(0)];
        if (std::isfinite(screen.devicePixelRatio) && screen.devicePixelRatio > 0) ratio = screen.devicePixelRatio;
        origin = screen.geometry.topLeft();
    }
    const double left = std::floor(origin.x() + (logical.left() - origin.x()) * ratio);
    const double top = std::floor(origin.y() + (logical.top() - origin.y()) * ratio);
    const double right = std::ceil(origin.x() + (logical.right() - origin.x()) * ratio);
    const double bottom = std::ceil(origin.y() + (logical.bottom() - origin.y()) * ratio);
    return {left, top, right - left, bottom - top};
}

QRectF AmbrelPanelGeometry::frame(const QSizeF& requested, AmbrelPanelState::Surface surface,
                                  const std::vector<AmbrelScreen>& screens, const QPointF& pointer,
                                  const std::optional<QRectF>& currentFrame, AmbrelPanelPlacement& placement) {
    std::optional<size_t> chosen;
    if (placement.screen) {
        for (size_t i = 0; i < screens.size(); ++i) {
            if (screens[i].name == *placement.screen) chosen = i;
        }
    }
    if (!chosen) {
        if (!placement.anchoredTopRight) {
            chosen = displayContaining(screens, pointer);
        } else if (currentFrame) {
            chosen = displayContaining(screens, currentFrame->center());
        }
    }
    if (!chosen && !screens.empty()) chosen = 0;  // the primary screen comes first
    const QRectF visible = chosen ? screens[*chosen].available : fallbackArea();

    const bool isSuggestion = surface == AmbrelPanelState::Surface::suggestion;
    const double width = requested.width();
    const double height = isSuggestion ? std::min(requested.height(), std::max(visible.height() - 24, 1.0))
                                       : std::min(requested.height(), std::max(minimumWorkRadarHeight, visible.height() - 24));
    QRectF result;
    if (!placement.anchoredTopRight) {
        result = QRectF(visible.right() - width - rightMargin, visible.top() + topMargin, width, height);
        if (isSuggestion) result = clampedFrame(result, visible);
        placement.anchoredTopRight = QPointF(result.right(), result.top());
    } else {
        const QPointF anchor = *placement.anchoredTopRight;
        result = clampedFrame(QRectF(anchor.x() - width, anchor.y(), width, height), visible);
        // A card pushed aside by the screen edge does not move where the capsule returns to.
        if (!isSuggestion) placement.anchoredTopRight = QPointF(result.right(), result.top());
    }
    placement.screen = chosen ? std::optional<QString>(screens[*chosen].name) : std::nullopt;
    return result;
}

QRectF AmbrelPanelGeometry::draggedFrame(const QRectF& origin, const QPointF& delta,
                                         const std::vector<AmbrelScreen>& screens,
                                         std::optional<size_t> fallbackScreen, AmbrelPanelPlacement& placement) {
    QRectF moved = origin.translated(delta);
    std::optional<size_t> screen = displayContaining(screens, moved.center());
    if (!screen && fallbackScreen && *fallbackScreen < screens.size()) screen = fallbackScreen;
    if (!screen && !screens.empty()) screen = 0;
    moved = clampedFrame(moved, screen ? screens[*screen].available : fallbackArea());
    placement.anchoredTopRight = QPointF(moved.right(), moved.top());
    placement.screen = screen ? std::optional<QString>(screens[*screen].name) : std::nullopt;
    return moved;
}

QRectF AmbrelPanelGeometry::resizedRadarFrame(const QRectF& origin, double translation,
                                              const std::vector<AmbrelScreen>& screens,
                                              std::optional<size_t> windowScreen) {
    std::optional<size_t> screen = windowScreen && *windowScreen < screens.size() ? windowScreen : std::nullopt;
    for (size_t i = 0; !screen && i < screens.size(); ++i) {
        if (screens[i].geometry.intersects(origin)) screen = i;
    }
    if (!screen && !screens.empty()) screen = 0;
    const QRectF bounds = screen ? screens[*screen].available : fallbackArea();
    const double room = std::min(maximumWorkRadarHeight,
                                 std::max(minimumWorkRadarHeight, bounds.bottom() - origin.top() - resizeBottomMargin));
    const double height = std::min(room, std::max(minimumWorkRadarHeight, origin.height() + translation));
    return clampedFrame(QRectF(origin.left(), origin.top(), origin.width(), height), bounds);
}

}  // namespace ambrel

#include "AmbrelKit/panel/CapsuleReceiptMotion.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "AmbrelKit/panel/AmbrelPalette.h"

namespace ambrel {

namespace {

using Track = AmbrelKeyframeTrack;

Track scalarTrack(const char* property, std::vector<double> values, std::vector<double> keyTimes) {
    Track track{property, {}, std::move(keyTimes), AmbrelKeyframeCalculation::linear};
    for (double v : values) track.values.push_back({v});
    return track;
}

double seconds(quenby::Timestamp t) { return t.unixSeconds(); }

}  // namespace

AmbrelAnimationGroup CapsuleReceiptMotion::group(std::vector<AmbrelKeyframeTrack> tracks, double duration,
                                                 double beginTime) {
    AmbrelAnimationGroup group;
    group.tracks = std::move(tracks);
    group.duration = duration;
    group.beginTime = beginTime;
    group.timing = AmbrelTimingCurve::easeInEaseOut();
    group.removedOnCompletion = true;
    return group;
}

// ---- the sweep ----

void CapsuleReceiptFlow::configure(const std::optional<AmbrelFieldEvent>& event, double width, quenby::Timestamp now) {
    if (!event || !event->isWorkReceipt) {
        animations_.removeAll();
        eventID_.reset();
        return;
    }
    if (eventID_ == event->id) return;
    if (now.secondsSince(event->createdAt) >= maximumAge) return;
    eventID_ = event->id;
    colour_ = event->kind == AmbrelFieldEventKind::completed ? CapsuleReceiptMotion::receiptGreen()
                                                             : CapsuleReceiptMotion::receiptBlue();
    const double travel = std::max(width, minimumTravel);
    const std::vector<double> keyTimes{0, 0.3, 0.72, 1};
    auto group = CapsuleReceiptMotion::group(
        {scalarTrack("transform.translation.x", {-travel, -0.3 * travel, 0.38 * travel, travel}, keyTimes),
         scalarTrack("opacity", {0, 0.38, 0.28, 0}, keyTimes)},
        duration, seconds(now) + (event->kind == AmbrelFieldEventKind::newItem ? newItemDelay : 0));
    group.fill = AmbrelFillMode::backwards;
    animations_.add(animationKey, std::move(group));
}

bool CapsuleReceiptFlow::isAnimating(quenby::Timestamp now) const { return animations_.isAnimating(seconds(now)); }

std::optional<CapsuleReceiptFlow::Band> CapsuleReceiptFlow::band(quenby::Timestamp now) const {
    const double t = seconds(now);
    const auto offset = animations_.value("transform.translation.x", t);
    if (!offset) return std::nullopt;
    return Band{offset->front(), animations_.scalar("opacity", t, 0)};
}

void CapsuleReceiptFlow::paint(QPainter& painter, const QRectF& capsule, quenby::Timestamp now) const {
    const auto b = band(now);
    if (!b || b->opacity <= 0) return;
    // The gradient layer fills the capsule and moves sideways by the offset.
    const QRectF rect = capsule.translated(b->offset, 0);
    QLinearGradient gradient(rect.left(), 0, rect.right(), 0);
    gradient.setColorAt(0, ambrelWithOpacity(colour_, 0));
    gradient.setColorAt(0.5, colour_);
    gradient.setColorAt(1, ambrelWithOpacity(colour_, 0));
    painter.save();
    painter.setOpacity(painter.opacity() * b->opacity);
    painter.fillRect(rect, gradient);
    painter.restore();
}

// ---- the orb's layers ----

void CapsuleOrbReceiptLayers::cancel() {
    incoming_.removeAll();
    ring_.removeAll();
    check_.removeAll();
    motion_.remove(catchKey);
}

void CapsuleOrbReceiptLayers::play(AmbrelFieldEventKind kind, double size, double now) {
    cancel();
    layout(size);
    ringColour_ = kind == AmbrelFieldEventKind::completed ? CapsuleReceiptMotion::receiptGreen()
                                                          : CapsuleReceiptMotion::receiptBlue();
    using M = CapsuleReceiptMotion;
    if (kind == AmbrelFieldEventKind::completed) {
        ring_.add("receipt-ring",
                  M::group({scalarTrack("transform.scale", {1.1, 1.1, 0.97, 0.97, 1.0}, {0, 0.2, 0.5, 0.78, 1}),
                            scalarTrack("opacity", {0, 0, 0.72, 0.85, 0}, {0, 0.2, 0.4, 0.78, 1})},
                           1.35, now));
        check_.add("receipt-check",
                   M::group({scalarTrack("opacity", {0, 0, 1, 1, 0}, {0, 0.38, 0.55, 0.8, 1}),
                             scalarTrack("strokeEnd", {0, 0, 1, 1}, {0, 0.38, 0.62, 1})},
                            1.7, now));
        motion_.add(catchKey,
                    M::group({scalarTrack("transform.scale", {1, 0.92, 1.035, 1}, {0, 0.35, 0.68, 1})}, 1.4, now));
    } else if (kind == AmbrelFieldEventKind::newItem) {
        const double c = size / 2;
        Track position{"position", {}, {0, 0.12, 0.3, 0.5, 0.65, 1}, AmbrelKeyframeCalculation::linear};
        for (auto [dx, dy] : std::vector<std::pair<double, double>>{{-20, -17}, {-19, -17}, {-14, -14}, {-7, -7},
                                                                    {0, 0}, {0, 1}})
            position.values.push_back({c + dx, c + dy});
        incoming_.add("capsule-incoming-ball",
                      M::group({position,
                                scalarTrack("opacity", {0, 1, 1, 1, 1, 0, 0}, {0, 0.12, 0.3, 0.5, 0.65, 0.82, 1}),
                                scalarTrack("transform.scale", {0.75, 1, 1, 0.92, 0.15, 0.15},
                                            {0, 0.12, 0.5, 0.65, 0.82, 1})},
                               1.0, now));
        motion_.add(catchKey, M::group({Track{"transform",
                                              {{1, 1}, {1, 1}, {1.1, 0.92}, {0.98, 1.06}, {1, 1}},
                                              {0, 0.45, 0.58, 0.75, 1},
                                              AmbrelKeyframeCalculation::linear}},
                                       1.25, now));
        ring_.add("receipt-ring",
                  M::group({scalarTrack("transform.scale", {0.74, 0.74, 1.0, 1.2}, {0, 0.5, 0.65, 1}),
                            scalarTrack("opacity", {0, 0, 0.65, 0}, {0, 0.5, 0.65, 1})},
                           1.2, now));
    }
}

bool CapsuleOrbReceiptLayers::isAnimating(double now) const {
    return incoming_.isAnimating(now) || ring_.isAnimating(now) || check_.isAnimating(now);
}

void CapsuleOrbReceiptLayers::prune(double now) {
    incoming_.prune(now);
    ring_.prune(now);
    check_.prune(now);
}

std::vector<QPointF> CapsuleOrbReceiptLayers::checkPoints(double s) {
    return {{0.31 * s, 0.51 * s}, {0.45 * s, 0.65 * s}, {0.70 * s, 0.36 * s}};
}

void CapsuleOrbReceiptLayers::paint(QPainter& painter, double now) const {
    const double s = size_;
    if (s <= 0) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    // The ring: an ellipse inset by 2, scaled about the orb's centre.
    if (const double opacity = ring_.scalar("opacity", now, 0); opacity > 0) {
        const double scale = ring_.scalar("transform.scale", now, 1);
        painter.save();
        painter.setOpacity(opacity);
        painter.translate(s / 2, s / 2);
        painter.scale(scale, scale);
        painter.translate(-s / 2, -s / 2);
        painter.setPen(QPen(ringColour_, 1.4));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(2, 2, s - 4, s - 4));
        painter.restore();
    }

    // The check mark, drawn up to its stroke end, with a white glow.
    if (const double opacity = check_.scalar("opacity", now, 0); opacity > 0) {
        const double end = std::clamp(check_.scalar("strokeEnd", now, 1), 0.0, 1.0);
        const auto points = checkPoints(s);
        const double first = std::hypot(points[1].x() - points[0].x(), points[1].y() - points[0].y());
        const double second = std::hypot(points[2].x() - points[1].x(), points[2].y() - points[1].y());
        double remaining = end * (first + second);
        QPainterPath path(points[0]);
        const double along1 = std::min(remaining, first);
        path.lineTo(points[0] + (points[1] - points[0]) * (first > 0 ? along1 / first : 0));
        remaining -= along1;
        if (remaining > 0) path.lineTo(points[1] + (points[2] - points[1]) * (second > 0 ? remaining / second : 0));
        painter.save();
        painter.setOpacity(opacity);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.9f * 0.45f), 2.3 + 2.6, Qt::SolidLine, Qt::RoundCap,
                            Qt::RoundJoin));
        if (end > 0) painter.drawPath(path);
        painter.setPen(QPen(CapsuleReceiptMotion::checkGreen(), 2.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        if (end > 0) painter.drawPath(path);
        painter.restore();
    }

    // The ball: a 14-point disc with its own gradient and a white border.
    if (const double opacity = incoming_.scalar("opacity", now, 0); opacity > 0) {
        const auto position = incoming_.value("position", now).value_or(std::vector<double>{s / 2, s / 2});
        const double scale = incoming_.scalar("transform.scale", now, 1);
        painter.save();
        painter.setOpacity(opacity);
        painter.translate(position[0], position[1]);
        painter.scale(scale, scale);
        const QRectF disc(-7, -7, 14, 14);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ambrelWithOpacity(CapsuleReceiptMotion::receiptBlue(), 0.18));
        painter.drawEllipse(disc.adjusted(-1.5, -1.5, 1.5, 1.5));
        QLinearGradient fill(disc.topLeft(), disc.topLeft() + QPointF(0.85 * 14, 14));
        fill.setColorAt(0, CapsuleReceiptMotion::ballHighlight());
        fill.setColorAt(1, CapsuleReceiptMotion::receiptBlue());
        painter.setBrush(fill);
        painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.65f), 0.65));
        painter.drawEllipse(disc);
        painter.restore();
    }
    painter.restore();
}

}  // namespace ambrel

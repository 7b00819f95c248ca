#pragma once

// The drawn side of a capsule receipt: the band of light that sweeps once
// through the capsule (blue for new items, green for completions) and the
// orb's part (a ball flying into the orb for a new item; a ring and a
// check mark drawing itself for a completion) while the orb's motion layer
// squashes and springs back. Both are keyframe groups evaluated at a time
// (seconds, the panel's clock) and drawn with QPainter. Main thread only.

#include <QColor>
#include <QRectF>

#include <optional>
#include <vector>

#include "AmbrelKit/model/AmbrelPanelState.h"
#include "AmbrelKit/panel/AmbrelKeyframes.h"

class QPainter;

namespace ambrel {

struct CapsuleReceiptMotion {
    static QColor receiptBlue() { return QColor::fromRgbF(0.21f, 0.5f, 0.78f); }
    static QColor receiptGreen() { return QColor::fromRgbF(0.19f, 0.61f, 0.49f); }
    static QColor ballHighlight() { return QColor::fromRgbF(0.63f, 0.86f, 1.0f); }
    static QColor checkGreen() { return QColor::fromRgbF(0.12f, 0.48f, 0.36f); }

    // Keyframe tracks grouped as every receipt animation is: the given
    // duration, ease-in-ease-out, once, removed when done.
    static AmbrelAnimationGroup group(std::vector<AmbrelKeyframeTrack> tracks, double duration, double beginTime);
};

// The light sweep behind the capsule's content.
class CapsuleReceiptFlow {
public:
    static constexpr const char* animationKey = "capsule-left-to-right-receipt";
    static constexpr double minimumTravel = 174;
    static constexpr double duration = 1.2;
    static constexpr double newItemDelay = 0.52;
    static constexpr double maximumAge = 2;  // seconds: a later update does not replay an old receipt

    // `event` is none while motion is reduced. A new work receipt younger than
    // two seconds starts a sweep across `width`; none or another kind of
    // event stops a running sweep; the same event again changes nothing.
    void configure(const std::optional<AmbrelFieldEvent>& event, double width, quenby::Timestamp now);
    bool isAnimating(quenby::Timestamp now) const;
    // The band's horizontal offset and opacity at `now`, when it shows.
    struct Band {
        double offset;
        double opacity;
    };
    std::optional<Band> band(quenby::Timestamp now) const;
    QColor colour() const { return colour_; }
    // Draws the band into `capsule` (the caller clips to the capsule's shape).
    void paint(QPainter& painter, const QRectF& capsule, quenby::Timestamp now) const;

private:
    AmbrelAnimationSet animations_;
    std::optional<quenby::Uuid> eventID_;
    QColor colour_ = CapsuleReceiptMotion::receiptBlue();
};

// The orb's receipt layers, drawn above the field. `motion` is the orb's
// motion layer, whose "capsule-receipt-catch" animation they drive.
class CapsuleOrbReceiptLayers {
public:
    static constexpr const char* catchKey = "capsule-receipt-catch";

    explicit CapsuleOrbReceiptLayers(AmbrelAnimationSet& motion) : motion_(motion) {}
    CapsuleOrbReceiptLayers(const CapsuleOrbReceiptLayers&) = delete;
    CapsuleOrbReceiptLayers& operator=(const CapsuleOrbReceiptLayers&) = delete;

    void layout(double size) { size_ = size; }
    // Removes every receipt animation, and the catch of the motion layer.
    void cancel();
    // Plays `kind`'s receipt for an orb of `size` from `now` (seconds); kinds
    // other than new item and completed only recolour the (hidden) ring.
    void play(AmbrelFieldEventKind kind, double size, double now);
    bool isAnimating(double now) const;
    void prune(double now);
    void paint(QPainter& painter, double now) const;

    const AmbrelAnimationSet& incoming() const { return incoming_; }
    const AmbrelAnimationSet& ring() const { return ring_; }
    const AmbrelAnimationSet& check() const { return check_; }
    QColor ringColour() const { return ringColour_; }
    // The check mark's three points for an orb of `size`.
    static std::vector<QPointF> checkPoints(double size);

private:
    AmbrelAnimationSet& motion_;
    AmbrelAnimationSet incoming_;
    AmbrelAnimationSet ring_;
    AmbrelAnimationSet check_;
    QColor ringColour_ = CapsuleReceiptMotion::receiptGreen();
    double size_ = 0;
};

}  // namespace ambrel

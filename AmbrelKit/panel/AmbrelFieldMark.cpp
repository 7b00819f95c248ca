#include "AmbrelKit/panel/AmbrelFieldMark.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariant>

#include <cmath>
#include <utility>

#include "AmbrelKit/panel/AmbrelFieldArtwork.h"

namespace ambrel {

namespace {

// Device pixels of clear border around the base layer's image.
constexpr int kClearBorder = 2;

QImage withClearBorder(const QImage& image, int border) {
    QImage framed(image.width() + 2 * border, image.height() + 2 * border, QImage::Format_ARGB32_Premultiplied);
    framed.setDevicePixelRatio(image.devicePixelRatio());
    framed.fill(Qt::transparent);
    QPainter p(&framed);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QPointF(border / image.devicePixelRatio(), border / image.devicePixelRatio()), image);
    return framed;
}

using Track = AmbrelKeyframeTrack;
using Kind = AmbrelFieldEventKind;

struct EventMotion {
    QColor colour;
    std::array<double, 5> scales;
    std::array<double, 5> rotations;
    double duration;
    double repeatCount;
};

EventMotion eventMotion(Kind kind) {
    auto c = [](double r, double g, double b) {
        return QColor::fromRgbF(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b));
    };
    switch (kind) {
    case Kind::newItem:
        return {c(0.25, 0.70, 0.91), {1, 0.91, 1.16, 0.98, 1}, {0, -5, 9, -2, 0}, 1.05, 1};
    case Kind::completed:
        return {c(0.22, 0.78, 0.56), {1, 0.72, 1.17, 0.95, 1}, {0, 0, 0, 0, 0}, 1.0, 1};
    case Kind::progressing:
        return {c(0.31, 0.60, 0.98), {1, 0.88, 1.13, 0.98, 1}, {0, -4, 7, -1, 0}, 0.96, 1};
    case Kind::waiting:
        return {c(0.95, 0.66, 0.23), {1, 0.94, 1.09, 0.98, 1}, {0, -2, 3, 0, 0}, 1.18, 1};
    case Kind::atRisk:
        return {c(0.96, 0.38, 0.42), {1, 1.14, 0.90, 1.11, 1}, {0, 4, -5, 3, 0}, 0.72, 2};
    case Kind::paused:
        return {c(0.52, 0.50, 0.88), {1, 0.84, 1.04, 0.96, 1}, {0, 2, -2, 0, 0}, 1.12, 1};
    case Kind::restored:
    default:
        return {c(0.28, 0.75, 0.67), {1, 0.86, 1.11, 0.97, 1}, {0, -3, 5, -1, 0}, 1.0, 1};
    }
}

struct MotionFrame {
    double scale;
    double rotation;
};

struct IdleMotion {
    std::array<MotionFrame, 5> frames;
    std::array<double, 5> opacities;
    double periods;  // × T
};

IdleMotion idleMotion(AmbrelFieldLayer layer, bool active) {
    switch (layer) {
    case AmbrelFieldLayer::base:
        return {{{{1, -0.6}, {1, 0.6}, {1, -0.2}, {1, -0.6}, {1, -0.6}}}, {0.985, 1, 0.992, 0.985, 0.985}, 1.06};
    case AmbrelFieldLayer::broad: {
        const double a = active ? 0.968 : 0.978, b = active ? 1.03 : 1.018, r = active ? 3.2 : 2.1;
        return {{{{a, -r}, {b, r}, {0.992, -0.8}, {a, -r}, {a, -r}}}, {0.92, 1, 0.96, 0.92, 0.92}, 1.10};
    }
    case AmbrelFieldLayer::focused: {
        const double b = active ? 0.98 : 0.994, r = active ? 4.6 : 3.0;
        return {{{{1.02, r}, {b, -r}, {1.01, 1.1}, {1.02, r}, {1.02, r}}}, {0.94, 1, 0.97, 0.94, 0.94}, 1.17};
    }
    case AmbrelFieldLayer::caustic:
    default: {
        const double b = active ? 1.02 : 1.009, r = active ? 5.8 : 3.6;
        return {{{{0.986, -r}, {b, r}, {0.995, -1.2}, {0.986, -r}, {0.986, -r}}}, {0.90, 1, 0.94, 0.90, 0.90}, 1.31};
    }
    }
}

Track scalarTrack(const char* property, std::initializer_list<double> values, std::vector<double> keyTimes) {
    Track track{property, {}, std::move(keyTimes), AmbrelKeyframeCalculation::cubic};
    for (double v : values) track.values.push_back({v});
    return track;
}

// Scale and rotation about the centre of a `size` square.
void aboutCentre(QPainter& p, double size, double sx, double sy, double rotation) {
    p.translate(size / 2, size / 2);
    p.rotate(rotation);
    p.scale(sx, sy);
    p.translate(-size / 2, -size / 2);
}

// A layer's "transform" (scale x, scale y, rotation) at `time`; identity when not animated.
std::array<double, 3> transformAt(const AmbrelAnimationSet& set, double time) {
    if (const auto v = set.value("transform", time)) {
        if (v->size() >= 3) return {(*v)[0], (*v)[1], (*v)[2]};
        if (v->size() == 2) return {(*v)[0], (*v)[1], 0};
    }
    const double s = set.scalar("transform.scale", time, 1);
    return {s, s, 0};
}

constexpr const char* kRestingProperty = "ambrelFieldResting";

constexpr std::array<AmbrelFieldLayer, 4> kLayers{AmbrelFieldLayer::base, AmbrelFieldLayer::broad,
                                                  AmbrelFieldLayer::focused, AmbrelFieldLayer::caustic};

}  // namespace

AmbrelFieldMark::AmbrelFieldMark(quenby::Scheduler& main, QWidget* parent)
    : QWidget(parent), main_(main), ticker_(main, [this] {
          repaintFrame();
          updateTicking();
      }) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(accessibleLabel(false));
}

AmbrelFieldMark::~AmbrelFieldMark() = default;

double AmbrelFieldMark::now() const { return main_.clock().now().unixSeconds(); }

int AmbrelFieldMark::overflowMargin(double size) {
    // The ball starts 20 points left of the centre with a radius of 7 × 0.75.
    const double ball = std::max(0.0, 20 + 7 * 0.75 - size / 2);
    return static_cast<int>(std::ceil(std::max(ball, AmbrelFieldArtwork::shadowMargin(size, true))));
}

QSize AmbrelFieldMark::sizeHint() const {
    if (renderedSize_ <= 0) return QWidget::sizeHint();
    const int side = static_cast<int>(std::ceil(renderedSize_)) + 2 * overflowMargin(renderedSize_);
    return {side, side};
}

void AmbrelFieldMark::setAnimated(bool animated) {
    if (animated_ == animated) return;
    animated_ = animated;
    if (showsMotion() && renderedSize_ > 0 && layers_[0].isNull()) rebuildLayers(renderedSize_, renderedActive_);
    updateTicking();
    update();
}

void AmbrelFieldMark::setReduceMotion(bool reduce) {
    if (reduceMotion_ == reduce) return;
    reduceMotion_ = reduce;
    if (showsMotion() && renderedSize_ > 0 && layers_[0].isNull()) rebuildLayers(renderedSize_, renderedActive_);
    updateTicking();
    update();
}

void AmbrelFieldMark::setResting(bool resting) {
    if (resting_ == resting) return;
    const double time = now();
    if (resting) {
        restStart_ = time;
    } else {
        idleDelay_ += time - restStart_;
    }
    resting_ = resting;
    // The held frame is the one on screen: nothing to redraw.
    updateTicking();
}

void AmbrelFieldMark::setRestingWithin(QWidget& root, bool resting) {
    root.setProperty(kRestingProperty, resting);
    for (AmbrelFieldMark* mark : root.findChildren<AmbrelFieldMark*>()) mark->setResting(resting);
}

void AmbrelFieldMark::configure(double size, bool isActive, const std::optional<AmbrelFieldEvent>& event) {
    // Every name change is announced on the accessibility bus.
    if (const QString label = accessibleLabel(isActive); accessibleName() != label) setAccessibleName(label);
    configuredActive_ = isActive;
    // The panel configures its marks on every model change: a repaint only
    // when what they show changes.
    if (!showsMotion()) {
        // The still drawing shows no event.
        if (size != renderedSize_) updateGeometry();
        if (size != renderedSize_ || isActive != renderedActive_) update();
        renderedSize_ = size;
        renderedActive_ = isActive;
        return;
    }
    bool changed = false;
    const std::optional<quenby::Uuid> eventID = event ? std::optional(event->id) : std::nullopt;
    if (renderedWorkReceipt_ && eventID != renderedEventID_) {
        if (receiptLayers_) receiptLayers_->cancel();
        renderedWorkReceipt_ = false;
        changed = true;
    }
    // A receipt does not switch the field's activity look.
    const bool hasLayers = !layers_[0].isNull();
    const bool active = event && event->isWorkReceipt && hasLayers ? renderedActive_ : isActive;
    if (size != renderedSize_ || active != renderedActive_ || !hasLayers) {
        rebuildLayers(size, active);
        changed = true;
    }

    const double time = now();
    if (event && eventID != renderedEventID_ && time - event->createdAt.unixSeconds() < maximumEventAge) {
        renderedEventID_ = event->id;
        renderedWorkReceipt_ = event->isWorkReceipt;
        changed = true;
        if (event->isWorkReceipt) {
            if (!receiptLayers_) receiptLayers_ = std::make_unique<CapsuleOrbReceiptLayers>(motion_);
            eventContainer_.remove(emphasisKey);
            for (auto& halo : halos_) halo.removeAll();
            receiptLayers_->play(event->kind, size, time);
        } else {
            playEvent(*event, size);
            ticker_.keep(false);  // the pulse starts now, not at the next slow frame
        }
    }
    updateTicking();
    if (changed) update();
}

void AmbrelFieldMark::rebuildLayers(double size, bool isActive) {
    if (size != renderedSize_) updateGeometry();
    renderedSize_ = size;
    renderedActive_ = isActive;
    if (size <= 0) return;
    motion_.removeAll();
    eventContainer_.removeAll();
    for (auto& halo : halos_) halo.removeAll();
    const double ratio = std::max(1.0, devicePixelRatioF());
    renderedRatio_ = ratio;
    for (size_t i = 0; i < kLayers.size(); ++i)
        layers_[i] = AmbrelFieldArtwork::renderLayer(kLayers[i], size, isActive, ratio);
    layers_[0] = withClearBorder(layers_[0], kClearBorder);
    shadow_ = AmbrelFieldArtwork::renderShadow(size, isActive, ratio);
    const double inset = 0.018 * size;
    rimClip_ = QPainterPath();
    rimClip_.addEllipse(QRectF(0, 0, size, size).adjusted(inset, inset, -inset, -inset));
    ++renderCount_;
    installIdleMotion(isActive);
}

void AmbrelFieldMark::installIdleMotion(bool isActive) {
    const double period = isActive ? 2.35 : 4.0;
    const double start = now();
    // New motion starts from its first frame, held there while resting.
    idleDelay_ = 0;
    restStart_ = start;
    for (size_t i = 0; i < kLayers.size(); ++i) {
        const IdleMotion m = idleMotion(kLayers[i], isActive);
        Track transform{"transform", {}, {0, 0.34, 0.66, 0.82, 1}, AmbrelKeyframeCalculation::cubic};
        Track opacity{"opacity", {}, {0, 0.34, 0.66, 0.82, 1}, AmbrelKeyframeCalculation::cubic};
        for (size_t k = 0; k < 5; ++k) {
            transform.values.push_back({m.frames[k].scale, m.frames[k].scale, m.frames[k].rotation});
            opacity.values.push_back({m.opacities[k]});
        }
        AmbrelAnimationGroup group;
        group.tracks = {std::move(transform), std::move(opacity)};
        group.beginTime = start;
        group.duration = m.periods * period;
        group.repeatCount = AmbrelAnimationGroup::repeatForever;
        group.removedOnCompletion = false;
        group.timing = AmbrelTimingCurve::easeInEaseOut();
        layerMotion_[i].removeAll();
        layerMotion_[i].add(motionKey, std::move(group));
    }
}

void AmbrelFieldMark::playEvent(const AmbrelFieldEvent& event, double) {
    const EventMotion motion = eventMotion(event.kind);
    haloColour_ = motion.colour;
    const double start = now();

    Track transform{"transform", {}, {0, 0.24, 0.58, 0.82, 1}, AmbrelKeyframeCalculation::cubic};
    for (size_t k = 0; k < 5; ++k) transform.values.push_back({motion.scales[k], motion.scales[k], motion.rotations[k]});
    AmbrelAnimationGroup pulse;
    pulse.tracks = {std::move(transform), scalarTrack("opacity", {1, 0.76, 1, 0.92, 1}, {0, 0.24, 0.58, 0.82, 1})};
    pulse.beginTime = start;
    pulse.duration = motion.duration;
    pulse.repeatCount = motion.repeatCount;
    pulse.timing = AmbrelTimingCurve::easeInEaseOut();
    eventContainer_.add(emphasisKey, std::move(pulse));

    const auto ripple = [&](AmbrelAnimationSet& halo, double delay, double duration) {
        AmbrelAnimationGroup group;
        group.tracks = {scalarTrack("transform.scale", {0.46, 0.62, 1.1, 1.28}, {0, 0.18, 0.76, 1}),
                        scalarTrack("opacity", {0, 1, 0.58, 0}, {0, 0.18, 0.76, 1})};
        group.beginTime = start + delay;
        group.duration = duration;
        group.repeatCount = motion.repeatCount;
        group.fill = AmbrelFillMode::backwards;
        group.timing = AmbrelTimingCurve::easeOut();
        halo.add(rippleKey, std::move(group));
    };
    ripple(halos_[0], 0, 0.82 * motion.duration);
    ripple(halos_[1], 0.16 * motion.duration, 0.88 * motion.duration);
}

bool AmbrelFieldMark::isAnimating(double time) const {
    if (!showsMotion()) return false;
    if (!resting_) {
        for (const auto& set : layerMotion_)
            if (set.isAnimating(idleTime(time))) return true;
    }
    return isPlayingEvent(time);
}

bool AmbrelFieldMark::isPlayingEvent(double time) const {
    return showsMotion() && (motion_.isAnimating(time) || eventContainer_.isAnimating(time) ||
                             halos_[0].isAnimating(time) || halos_[1].isAnimating(time) ||
                             (receiptLayers_ && receiptLayers_->isAnimating(time)));
}

void AmbrelFieldMark::updateTicking() {
    const double time = now();
    // The idle motion breathes over seconds: the slow ticker shows it, and
    // each frame repaints the translucent window under the mark.
    ticker_.keep(isVisible() && isAnimating(time),
                 isPlayingEvent(time) ? AmbrelFrameTicker::interval : AmbrelFrameTicker::slowInterval);
}

void AmbrelFieldMark::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    for (const QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (const QVariant rest = w->property(kRestingProperty); rest.isValid()) {
            setResting(rest.toBool());
            break;
        }
    }
    updateTicking();
}

void AmbrelFieldMark::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateTicking();
}

void AmbrelFieldMark::repaintFrame() {
    const double time = now();
    // The frame after an event clears what the event drew outside the field.
    const bool wasPlaying = std::exchange(playedEventLastFrame_, isPlayingEvent(time));
    if (playedEventLastFrame_ || wasPlaying || renderedSize_ <= 0) {
        update();
        return;
    }
    // The idle motion stays inside the field's square and its shadow; the
    // rest of the widget is room for events, and every repainted pixel is
    // painted by the window below too.
    const double side = renderedSize_ + 2 * AmbrelFieldArtwork::shadowMargin(renderedSize_, renderedActive_);
    const QRectF field((width() - side) / 2, (height() - side) / 2, side, side);
    update(field.toAlignedRect().adjusted(-1, -1, 1, 1) & rect());
}

void AmbrelFieldMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintField(painter, now());
}

QImage AmbrelFieldMark::renderFrame(double time) {
    const double ratio = std::max(1.0, devicePixelRatioF());
    QImage image(static_cast<int>(std::lround(width() * ratio)), static_cast<int>(std::lround(height() * ratio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintField(painter, time);
    return image;
}

void AmbrelFieldMark::paintField(QPainter& p, double time) {
    const double s = renderedSize_;
    if (s <= 0) return;
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The field is centred in the widget.
    p.translate((width() - s) / 2, (height() - s) / 2);
    if (!showsMotion() || layers_[0].isNull()) {
        AmbrelFieldArtwork::paint(p, QRectF(0, 0, s, s), renderedActive_);
        return;
    }
    const double idle = idleTime(time);
    for (auto& set : layerMotion_) set.prune(idle);
    motion_.prune(time);
    eventContainer_.prune(time);
    for (auto& halo : halos_) halo.prune(time);
    if (receiptLayers_) receiptLayers_->prune(time);

    const QRectF square(0, 0, s, s);
    const double margin = AmbrelFieldArtwork::shadowMargin(s, renderedActive_);
    const double border = kClearBorder / renderedRatio_;
    auto drawLayer = [&](size_t i) {
        const auto t = transformAt(layerMotion_[i], idle);
        p.save();
        p.setOpacity(p.opacity() * layerMotion_[i].scalar("opacity", idle, 1));
        if (i == 0) {
            // The shadow is a round blur about the centre: turning it shows
            // nothing, and unturned it is a plain blend instead of a filtered
            // transform.
            p.save();
            aboutCentre(p, s, t[0], t[1], 0);
            p.drawImage(square.adjusted(-margin, -margin, margin, margin), shadow_);
            p.restore();
        }
        aboutCentre(p, s, t[0], t[1], t[2]);
        p.drawImage(i == 0 ? square.adjusted(-border, -border, border, border) : square, layers_[i]);
        p.restore();
    };

    p.save();
    const auto caught = transformAt(motion_, time);
    aboutCentre(p, s, caught[0], caught[1], caught[2]);
    // The images' edges are clear (the base gained a clear border, the
    // shadow fades out inside its margin): antialiasing their turned edges
    // changes nothing, and without it Qt blends each image on this thread
    // instead of handing it out to a pool of threads several times a frame.
    p.setRenderHint(QPainter::Antialiasing, false);
    drawLayer(0);
    p.setRenderHint(QPainter::Antialiasing);
    {
        p.save();
        // The clip circle shapes the upper layers' edges: their own need no
        // antialiasing, and the clip follows the hint. The hint is set before
        // the clip: the raster engine rasterises the clip again on every
        // change of it.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setClipPath(rimClip_, Qt::IntersectClip);
        const auto pulse = transformAt(eventContainer_, time);
        p.setOpacity(p.opacity() * eventContainer_.scalar("opacity", time, 1));
        aboutCentre(p, s, pulse[0], pulse[1], pulse[2]);
        for (size_t i = 1; i < kLayers.size(); ++i) drawLayer(i);
        p.restore();
    }
    // The rings: invisible unless a ripple runs.
    const double inset = 0.14 * s;
    const QRectF ring = square.adjusted(inset, inset, -inset, -inset);
    const std::array<double, 2> lineWidths{std::max(0.056 * s, 1.3), std::max(0.027 * s, 0.8)};
    const std::array<double, 2> glows{std::max(0.042 * s, 1.5), std::max(0.026 * s, 1.0)};
    for (size_t i = 0; i < halos_.size(); ++i) {
        const double opacity = halos_[i].scalar("opacity", time, 0);
        if (opacity <= 0) continue;
        const double scale = halos_[i].scalar("transform.scale", time, 1);
        p.save();
        p.setOpacity(p.opacity() * opacity);
        aboutCentre(p, s, scale, scale, 0);
        p.setBrush(Qt::NoBrush);
        QColor glow = haloColour_;
        glow.setAlphaF(0.36f * 0.5f);
        p.setPen(QPen(glow, lineWidths[i] + glows[i], Qt::SolidLine, Qt::RoundCap));
        p.drawEllipse(ring);
        p.setPen(QPen(haloColour_, lineWidths[i], Qt::SolidLine, Qt::RoundCap));
        p.drawEllipse(ring);
        p.restore();
    }
    p.restore();
    // The receipt layers lie above the field, outside its motion.
    if (receiptLayers_) receiptLayers_->paint(p, time);
}

}  // namespace ambrel

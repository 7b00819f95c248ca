// The animated mark's frames against a plain drawing of the same moment: every
// layer rendered afresh from the artwork and drawn with the mark's own
// animations, no image kept between frames. Whatever the widget caches to make
// a frame cheap must not change what it shows.

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "AmbrelKit/panel/AmbrelFieldArtwork.h"
#include "AmbrelKit/panel/AmbrelFieldMark.h"
#include "PanelRenders.h"
#include "QuenbyCore/foundation/Clock.h"

using namespace ambrel;
using namespace ambrel::testing;
using quenby::Timestamp;

namespace {

std::array<double, 3> transformAt(const AmbrelAnimationSet& set, double time) {
    if (const auto v = set.value("transform", time)) {
        if (v->size() >= 3) return {(*v)[0], (*v)[1], (*v)[2]};
        if (v->size() == 2) return {(*v)[0], (*v)[1], 0};
    }
    const double s = set.scalar("transform.scale", time, 1);
    return {s, s, 0};
}

void aboutCentre(QPainter& p, double size, const std::array<double, 3>& t) {
    p.translate(size / 2, size / 2);
    p.rotate(t[2]);
    p.scale(t[0], t[1]);
    p.translate(-size / 2, -size / 2);
}

// The mark at `time`, its idle motion at `idle`, drawn the plain way: the
// shadow and body under the field's catch, the orbit layers clipped to the
// rim under the event's pulse, the rings, then the receipt.
QImage plainFrame(const AmbrelFieldMark& mark, double time, double idle) {
    const double s = mark.renderedSize();
    const bool active = mark.renderedActive();
    const double ratio = std::max(1.0, mark.devicePixelRatioF());
    QImage image(qRound(mark.width() * ratio), qRound(mark.height() * ratio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate((mark.width() - s) / 2, (mark.height() - s) / 2);
    const QRectF square(0, 0, s, s);
    const std::array<AmbrelFieldLayer, 4> layers{AmbrelFieldLayer::base, AmbrelFieldLayer::broad,
                                                 AmbrelFieldLayer::focused, AmbrelFieldLayer::caustic};
    auto drawLayer = [&](int i) {
        p.save();
        p.setOpacity(p.opacity() * mark.layerMotion(i).scalar("opacity", idle, 1));
        aboutCentre(p, s, transformAt(mark.layerMotion(i), idle));
        if (i == 0) {
            const double margin = AmbrelFieldArtwork::shadowMargin(s, active);
            p.drawImage(square.adjusted(-margin, -margin, margin, margin),
                        AmbrelFieldArtwork::renderShadow(s, active, ratio));
        }
        p.drawImage(square, AmbrelFieldArtwork::renderLayer(layers[static_cast<size_t>(i)], s, active, ratio));
        p.restore();
    };
    p.save();
    aboutCentre(p, s, transformAt(mark.motion(), time));
    drawLayer(0);
    {
        p.save();
        // The rim's clip shapes the orbit layers' edges; they are drawn without antialiasing.
        p.setRenderHint(QPainter::Antialiasing, false);
        QPainterPath clip;
        const double inset = 0.018 * s;
        clip.addEllipse(square.adjusted(inset, inset, -inset, -inset));
        p.setClipPath(clip, Qt::IntersectClip);
        p.setOpacity(p.opacity() * mark.fieldEvent().scalar("opacity", time, 1));
        aboutCentre(p, s, transformAt(mark.fieldEvent(), time));
        for (int i = 1; i < 4; ++i) drawLayer(i);
        p.restore();
    }
    const double inset = 0.14 * s;
    const QRectF ring = square.adjusted(inset, inset, -inset, -inset);
    const std::array<double, 2> lineWidths{std::max(0.056 * s, 1.3), std::max(0.027 * s, 0.8)};
    const std::array<double, 2> glows{std::max(0.042 * s, 1.5), std::max(0.026 * s, 1.0)};
    const std::array<const AmbrelAnimationSet*, 2> halos{&mark.primaryHalo(), &mark.secondaryHalo()};
    for (size_t i = 0; i < 2; ++i) {
        const double opacity = halos[i]->scalar("opacity", time, 0);
        if (opacity <= 0) continue;
        const double scale = halos[i]->scalar("transform.scale", time, 1);
        p.save();
        p.setOpacity(p.opacity() * opacity);
        aboutCentre(p, s, {scale, scale, 0});
        p.setBrush(Qt::NoBrush);
        QColor glow = mark.haloColour();
        glow.setAlphaF(0.36f * 0.5f);
        p.setPen(QPen(glow, lineWidths[i] + glows[i], Qt::SolidLine, Qt::RoundCap));
        p.drawEllipse(ring);
        p.setPen(QPen(mark.haloColour(), lineWidths[i], Qt::SolidLine, Qt::RoundCap));
        p.drawEllipse(ring);
        p.restore();
    }
    p.restore();
    if (mark.receiptLayers()) mark.receiptLayers()->paint(p, time);
    return image;
}

// How far two frames are apart: the largest difference of any channel of any
// pixel, and how many pixels have a channel more than two levels apart.
struct FrameDifference {
    int largest = 0;
    int pixelsApart = 0;
};

FrameDifference difference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return {256, a.width() * a.height()};
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    FrameDifference result;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const int d = std::max({std::abs(qAlpha(p[col]) - qAlpha(q[col])), std::abs(qRed(p[col]) - qRed(q[col])),
                                    std::abs(qGreen(p[col]) - qGreen(q[col])), std::abs(qBlue(p[col]) - qBlue(q[col]))});
            result.largest = std::max(result.largest, d);
            if (d > 2) ++result.pixelsApart;
        }
    }
    return result;
}

int largestDifference(const QImage& a, const QImage& b) { return difference(a, b).largest; }

// A window that remembers what it was asked to repaint.
class RecordingWindow final : public QWidget {
public:
    QRegion painted;

protected:
    void paintEvent(QPaintEvent* event) override {
        painted += event->region();
        QPainter(this).fillRect(event->rect(), QColor(240, 240, 240));
    }
};

enum class Play { nothing, pulse, receipt };

struct FrameCase {
    const char* name;
    double size;
    bool active;
    double restAt;  // seconds after the start; negative: awake throughout
    Play play;
    AmbrelFieldEventKind kind;
    std::array<double, 3> moments;  // seconds after the start
};

}  // namespace

TEST(FieldMarkFrames, MatchThePlainDrawingOfTheSameMoment) {
    panelApplication();
    using Kind = AmbrelFieldEventKind;
    const FrameCase cases[] = {
        {"capsule idle, awake", 32, false, -1, Play::nothing, Kind::newItem, {0, 0.37, 2.9}},
        {"capsule active, awake", 32, true, -1, Play::nothing, Kind::newItem, {0.1, 1.9, 7.3}},
        {"greeting header, awake", 34, true, -1, Play::nothing, Kind::newItem, {0.55, 3.1, 11.05}},
        {"empty radar, awake", 46, false, -1, Play::nothing, Kind::newItem, {0.2, 2.6, 5.75}},
        {"capsule resting", 32, true, 0.8, Play::nothing, Kind::newItem, {0.8, 4.0, 30}},
        {"at-risk pulse", 32, false, -1, Play::pulse, Kind::atRisk, {0.05, 0.3, 1.1}},
        {"new item pulse while resting", 46, true, 0.4, Play::pulse, Kind::newItem, {0.45, 0.7, 0.95}},
        {"completion receipt", 32, false, -1, Play::receipt, Kind::completed, {0.2, 0.9, 1.3}},
        {"new item receipt", 32, true, -1, Play::receipt, Kind::newItem, {0.3, 0.55, 0.75}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        quenby::ManualClock clock{Timestamp::fromWholeUnixSeconds(1'800'000'000)};
        quenby::ManualScheduler main{clock};
        AmbrelFieldMark mark(main);
        mark.configure(c.size, c.active, std::nullopt);
        mark.resize(mark.sizeHint());
        const double t0 = mark.now();
        double idleEnd = 1e300;
        if (c.restAt >= 0) {
            clock.advance(c.restAt);
            mark.setResting(true);
            idleEnd = t0 + c.restAt;
        }
        if (c.play != Play::nothing) {
            mark.configure(c.size, c.active, AmbrelFieldEvent{quenby::Uuid::random(), c.kind, clock.now(),
                                                              c.play == Play::receipt});
        }
        for (double moment : c.moments) {
            const double time = t0 + moment;
            const QImage frame = mark.renderFrame(time);
            const QImage plain = plainFrame(mark, time, std::min(time, idleEnd));
            // The mark draws the base without antialiasing its clear edges,
            // which moves its sampling by a fraction of a pixel: the rim's
            // pixels may differ by a few levels, nothing else.
            const FrameDifference apart = difference(frame, plain);
            EXPECT_LE(apart.largest, 12) << "at " << moment << " s";
            EXPECT_LE(apart.pixelsApart, frame.width() * frame.height() / 30) << "at " << moment << " s";
            if (moment == c.moments[1]) {
                savePanelRender(frame, QString("field-frame-%1-%2-%3.png")
                                           .arg(c.size)
                                           .arg(c.active ? "active" : "idle")
                                           .arg(static_cast<int>(c.play)));
            }
        }
    }
}

// A frame is not blank and moves: the comparison above would pass on two
// empty images.
TEST(FieldMarkFrames, FramesShowTheFieldAndItsMotion) {
    panelApplication();
    quenby::ManualClock clock{Timestamp::fromWholeUnixSeconds(1'800'000'000)};
    quenby::ManualScheduler main{clock};
    AmbrelFieldMark mark(main);
    mark.configure(32, true, std::nullopt);
    mark.resize(mark.sizeHint());
    const double t0 = mark.now();
    const QImage first = mark.renderFrame(t0 + 0.3);
    const QImage centre = first.convertToFormat(QImage::Format_ARGB32);
    EXPECT_GT(qAlpha(centre.pixel(centre.width() / 2, centre.height() / 2)), 245);
    EXPECT_GT(largestDifference(first, mark.renderFrame(t0 + 0.8)), 2);
}

// An idle frame repaints the field and its shadow and nothing else of the
// window; an event's frames repaint the whole mark.
TEST(FieldMarkFrames, TicksRepaintOnlyTheMovingPart) {
    panelApplication();
    quenby::ManualClock clock{Timestamp::fromWholeUnixSeconds(1'800'000'000)};
    quenby::ManualScheduler main{clock};
    RecordingWindow window;
    window.resize(200, 100);
    auto* mark = new AmbrelFieldMark(main, &window);
    mark->configure(32, false, std::nullopt);
    mark->setGeometry(QRect(QPoint(20, 10), mark->sizeHint()));
    window.show();
    QApplication::processEvents();
    auto tick = [&](double seconds) {
        window.painted = QRegion();
        main.advance(seconds);
        QApplication::processEvents();
        return window.painted.boundingRect();
    };
    const int shadow = static_cast<int>(AmbrelFieldArtwork::shadowMargin(32, false));
    const int side = 32 + 2 * shadow;
    const QRect field(mark->geometry().center() - QPoint(side / 2, side / 2), QSize(side, side));
    const QRect idle = tick(AmbrelFrameTicker::slowInterval);
    EXPECT_FALSE(idle.isEmpty());
    EXPECT_TRUE(field.adjusted(-2, -2, 2, 2).contains(idle)) << "repainted beyond the field";
    EXPECT_LT(idle.width(), mark->width());

    // Unchanged configuration repaints nothing.
    window.painted = QRegion();
    mark->configure(32, false, std::nullopt);
    QApplication::processEvents();
    EXPECT_TRUE(window.painted.isEmpty());

    // An event's frames repaint the whole mark, and so does the first frame
    // after it, which clears what the event drew beyond the field (here the
    // receipt's ball); then only the field again.
    mark->configure(32, false, AmbrelFieldEvent{quenby::Uuid::random(), AmbrelFieldEventKind::newItem, clock.now(), true});
    window.painted = QRegion();
    QApplication::processEvents();
    int frames = 0;
    bool playing = true;
    for (int step = 0; step < 1000 && playing; ++step) {
        playing = mark->isPlayingEvent(mark->now());
        const QRect painted = tick(AmbrelFrameTicker::interval / 2);
        if (painted.isEmpty()) continue;  // no frame fell in this step
        EXPECT_EQ(painted, mark->geometry()) << "frame " << frames;
        ++frames;
    }
    EXPECT_FALSE(playing);
    EXPECT_GT(frames, 30);
    EXPECT_TRUE(field.adjusted(-2, -2, 2, 2).contains(tick(AmbrelFrameTicker::slowInterval)));
    window.hide();
}

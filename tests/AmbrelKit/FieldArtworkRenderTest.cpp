// The field drawn offscreen: the still artwork at the sizes the panel uses,
// the animated mark's event pulse, rings and receipt layers at chosen moments,
// its frame timer, and the symbol table.

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

#include "AmbrelKit/panel/AmbrelFieldArtwork.h"
#include "AmbrelKit/panel/AmbrelFieldMark.h"
#include "AmbrelKit/panel/AmbrelSymbols.h"
#include "PanelRenders.h"
#include "QuenbyCore/foundation/Clock.h"

using namespace ambrel;
using namespace ambrel::testing;
using quenby::Timestamp;

namespace {

double brightness(QRgb p) { return (qRed(p) + qGreen(p) + qBlue(p)) / 3.0; }

class FieldMarkTest : public ::testing::Test {
protected:
    void SetUp() override { panelApplication(); }
    quenby::ManualClock clock{Timestamp::fromWholeUnixSeconds(1'800'000'000)};
    quenby::ManualScheduler main{clock};

    AmbrelFieldEvent event(AmbrelFieldEventKind kind, bool receipt, double ageSeconds = 0) {
        return {quenby::Uuid::random(), kind, clock.now().addingSeconds(-ageSeconds), receipt};
    }
};

}  // namespace

TEST(FieldArtwork, StillArtworkIsRoundOpaqueInsideAndRimmed) {
    panelApplication();
    for (int size : {32, 46, 96}) {
        for (bool active : {false, true}) {
            SCOPED_TRACE(std::to_string(size) + (active ? " active" : " idle"));
            const QImage image = AmbrelFieldArtwork::render(size, active, 2).convertToFormat(QImage::Format_ARGB32);
            savePanelRender(image, QString("field-%1-%2.png").arg(size).arg(active ? "active" : "idle"));
            const int px = image.width();
            ASSERT_EQ(px, size * 2);
            // Corners lie outside the circle: only a trace of shadow.
            for (QPoint corner : {QPoint(0, 0), QPoint(px - 1, 0), QPoint(0, px - 1), QPoint(px - 1, px - 1)})
                EXPECT_LT(qAlpha(image.pixel(corner)), 40);
            // The body is opaque and pale at the centre.
            const QRgb centre = image.pixel(px / 2, px / 2);
            EXPECT_GT(qAlpha(centre), 245);
            EXPECT_GT(brightness(centre), 170);
            // Just inside the rim the field is opaque and light; just outside the
            // circle (on the diagonal) there is only shadow.
            const double rim = 0.018 * size * 2;
            const QRgb inside = image.pixel(px / 2, static_cast<int>(rim + 1));
            EXPECT_GT(qAlpha(inside), 230);
            EXPECT_GT(brightness(inside), 180);
            const int outside = static_cast<int>(px / 2 - 0.53 * px / std::sqrt(2.0));
            EXPECT_LT(qAlpha(image.pixel(outside, outside)), 90);
            // The ring of colour: the left edge is tinted (not grey).
            const QRgb edge = image.pixel(static_cast<int>(0.12 * px), px / 2);
            EXPECT_GT(std::abs(qBlue(edge) - qRed(edge)) + std::abs(qGreen(edge) - qRed(edge)), 12);
        }
    }
}

TEST(FieldArtwork, SizeThresholdsAndMinimumLineWidths) {
    EXPECT_DOUBLE_EQ(AmbrelFieldArtwork::rimLineWidth(10), 0.36);
    EXPECT_DOUBLE_EQ(AmbrelFieldArtwork::rimLineWidth(100), 0.7);
    EXPECT_DOUBLE_EQ(AmbrelFieldArtwork::causticLineWidth(20), 0.42);
    EXPECT_LT(AmbrelFieldArtwork::orbitOpacity(AmbrelFieldLayer::broad, 55, 1),
              AmbrelFieldArtwork::orbitOpacity(AmbrelFieldLayer::broad, 56, 1));
    const auto small = AmbrelFieldArtwork::shadow(39, true), large = AmbrelFieldArtwork::shadow(40, true);
    EXPECT_NEAR(small.colour.alphaF(), 0.09, 0.01);
    EXPECT_NEAR(small.radius, 39 * 0.052, 1e-9);
    EXPECT_NEAR(large.colour.alphaF(), 0.16, 0.01);
    EXPECT_NEAR(large.radius, 40 * 0.12, 1e-9);
    const auto broad = AmbrelFieldArtwork::stillTransform(AmbrelFieldLayer::broad, true, 0.42, 0);
    EXPECT_NEAR(broad.scale, 0.968 + 0.062 * 0.42, 1e-12);
}

TEST_F(FieldMarkTest, RendersOncePerSizeAndActivityAndTicksOnlyWhileVisible) {
    AmbrelFieldMark mark(main);
    mark.resize(46, 46);
    mark.configure(46, false, std::nullopt);
    EXPECT_EQ(mark.renderCount(), 1);
    EXPECT_FALSE(mark.isTicking());  // not shown yet
    mark.show();
    EXPECT_TRUE(mark.isTicking());   // the idle motion runs
    mark.configure(46, false, std::nullopt);
    EXPECT_EQ(mark.renderCount(), 1);
    // Activity shortens the period from 4 s to 2.35 s.
    mark.configure(46, true, std::nullopt);
    EXPECT_EQ(mark.renderCount(), 2);
    {
        // Active: the broad layer swings ±3.2° with a period of 1.10 × 2.35 s.
        const double t = mark.now();
        auto rotation = [&](double at) { return (*mark.layerMotion(1).value("transform", at))[2]; };
        EXPECT_NEAR(rotation(t + 0.3), rotation(t + 0.3 + 1.10 * 2.35), 1e-5);
        EXPECT_NEAR(rotation(t), -3.2, 1e-9);
    }
    mark.configure(96, true, std::nullopt);
    EXPECT_EQ(mark.renderCount(), 3);
    EXPECT_EQ(mark.sizeHint(), QSize(96 + 2 * AmbrelFieldMark::overflowMargin(96), 96 + 2 * AmbrelFieldMark::overflowMargin(96)));
    EXPECT_EQ(mark.accessibleName(), "Ambrel正在理解");
    mark.hide();
    EXPECT_FALSE(mark.isTicking());
    EXPECT_EQ(main.pendingCount(), 0u);
    // Still: no layers move and no timer runs even when shown.
    mark.setAnimated(false);
    mark.show();
    EXPECT_FALSE(mark.isTicking());
    mark.configure(96, false, event(AmbrelFieldEventKind::atRisk, false));
    EXPECT_EQ(mark.accessibleName(), "Ambrel");
    EXPECT_TRUE(mark.fieldEvent().empty());
}

// The idle motion repaints the window under the mark: five frames a second;
// an event's pulse gets every frame until it ends.
TEST_F(FieldMarkTest, IdleMotionTicksSlowlyAndEventsAtFullRate) {
    AmbrelFieldMark mark(main);
    mark.resize(46, 46);
    mark.configure(46, false, std::nullopt);
    mark.show();
    auto nextFrameIn = [&] { return main.nextDueTime()->unixSeconds() - main.clock().now().unixSeconds(); };
    ASSERT_TRUE(mark.isTicking());
    EXPECT_NEAR(nextFrameIn(), AmbrelFrameTicker::slowInterval, 1e-3);
    main.advance(AmbrelFrameTicker::slowInterval);
    EXPECT_NEAR(nextFrameIn(), AmbrelFrameTicker::slowInterval, 1e-3);

    mark.configure(46, false, event(AmbrelFieldEventKind::atRisk, false));
    EXPECT_TRUE(mark.isPlayingEvent(mark.now()));
    EXPECT_NEAR(nextFrameIn(), AmbrelFrameTicker::interval, 1e-3);
    main.advance(5);  // the pulse is over; the idle motion goes on
    EXPECT_FALSE(mark.isPlayingEvent(mark.now()));
    main.advance(nextFrameIn());
    EXPECT_NEAR(nextFrameIn(), AmbrelFrameTicker::slowInterval, 1e-3);
    mark.hide();
}

// Nobody at the desktop: the idle motion holds its frame and nothing ticks;
// on waking it goes on from that frame instead of jumping to where the clock
// has got to.
TEST_F(FieldMarkTest, RestingHoldsTheIdleFrameAndWakesFromIt) {
    AmbrelFieldMark mark(main);
    mark.configure(46, false, std::nullopt);
    mark.resize(mark.sizeHint());
    mark.show();
    main.advance(1.37);
    const QImage before = mark.renderFrame(mark.now());

    mark.setResting(true);
    EXPECT_FALSE(mark.isTicking());
    EXPECT_EQ(main.pendingCount(), 0u);
    main.advance(7.9);
    EXPECT_EQ(mark.renderFrame(mark.now()), before);

    mark.setResting(false);
    EXPECT_TRUE(mark.isTicking());
    EXPECT_EQ(mark.renderFrame(mark.now()), before) << "the motion jumped on waking";
    main.advance(1);
    EXPECT_NE(mark.renderFrame(mark.now()), before) << "the motion did not go on";
    // A second rest keeps counting from where the motion stands.
    const QImage second = mark.renderFrame(mark.now());
    mark.setResting(true);
    main.advance(3.3);
    mark.setResting(false);
    EXPECT_EQ(mark.renderFrame(mark.now()), second);
    mark.hide();
}

TEST_F(FieldMarkTest, EventsPlayAtFullRateWhileResting) {
    AmbrelFieldMark mark(main);
    mark.configure(46, false, std::nullopt);
    mark.resize(mark.sizeHint());
    mark.show();
    mark.setResting(true);
    const QImage held = mark.renderFrame(mark.now());
    auto nextFrameIn = [&] { return main.nextDueTime()->unixSeconds() - main.clock().now().unixSeconds(); };

    mark.configure(46, false, event(AmbrelFieldEventKind::newItem, false));
    ASSERT_TRUE(mark.isTicking());
    EXPECT_NEAR(nextFrameIn(), AmbrelFrameTicker::interval, 1e-3);
    main.advance(0.3);
    EXPECT_TRUE(mark.isTicking());
    EXPECT_NE(mark.renderFrame(mark.now()), held) << "the pulse shows";
    main.advance(3);  // the pulse and rings are over
    EXPECT_FALSE(mark.isTicking());
    EXPECT_EQ(main.pendingCount(), 0u);
    EXPECT_EQ(mark.renderFrame(mark.now()), held) << "the idle motion stayed held under the pulse";

    // A receipt plays while resting too.
    mark.configure(46, false, event(AmbrelFieldEventKind::completed, true));
    EXPECT_TRUE(mark.isTicking());
    main.advance(5);
    EXPECT_FALSE(mark.isTicking());
    mark.hide();
}

// The rest reaches every mark inside a view, and marks shown there later.
TEST_F(FieldMarkTest, RestingWithinAViewReachesItsMarksAndLaterOnes) {
    QWidget root;
    root.resize(200, 100);
    auto* first = new AmbrelFieldMark(main, &root);
    first->configure(32, false, std::nullopt);
    root.show();
    ASSERT_TRUE(first->isTicking());
    AmbrelFieldMark::setRestingWithin(root, true);
    EXPECT_TRUE(first->isResting());
    EXPECT_FALSE(first->isTicking());

    auto* holder = new QWidget(&root);
    auto* later = new AmbrelFieldMark(main, holder);
    later->configure(32, true, std::nullopt);
    holder->show();
    EXPECT_TRUE(later->isResting());
    EXPECT_FALSE(later->isTicking());

    AmbrelFieldMark::setRestingWithin(root, false);
    EXPECT_FALSE(first->isResting());
    EXPECT_FALSE(later->isResting());
    EXPECT_TRUE(first->isTicking());
    EXPECT_TRUE(later->isTicking());
    root.hide();
}

TEST_F(FieldMarkTest, EventsPulseOncePerIdAndOnlyWhileYoung) {
    AmbrelFieldMark mark(main);
    mark.resize(46, 46);
    mark.configure(46, false, std::nullopt);
    const auto risk = event(AmbrelFieldEventKind::atRisk, false, 3.9);
    mark.configure(46, false, risk);
    const double t0 = mark.now();
    EXPECT_TRUE(mark.fieldEvent().has(AmbrelFieldMark::emphasisKey));
    EXPECT_EQ(mark.haloColour(), QColor::fromRgbF(0.96f, 0.38f, 0.42f));
    // An at-risk event pulses twice (0.72 s each); the second ring waits 0.16 × D, hidden.
    EXPECT_TRUE(mark.fieldEvent().value("opacity", t0 + 1.2).has_value());
    EXPECT_FALSE(mark.fieldEvent().value("opacity", t0 + 1.45).has_value());
    EXPECT_DOUBLE_EQ(mark.secondaryHalo().scalar("opacity", t0 + 0.1, -1), 0);
    EXPECT_GT(mark.primaryHalo().scalar("opacity", t0 + 0.1, -1), 0.3);

    mark.configure(46, false, risk);  // the same event again does not restart
    clock.advance(0.5);
    mark.configure(46, false, risk);
    EXPECT_FALSE(mark.fieldEvent().value("opacity", t0 + 1.45).has_value());

    AmbrelFieldMark other(main);
    other.configure(46, false, event(AmbrelFieldEventKind::newItem, false, 4.0));  // too old
    EXPECT_TRUE(other.fieldEvent().empty());
    EXPECT_TRUE(other.primaryHalo().empty());
}

TEST_F(FieldMarkTest, ACompletionReceiptDrawsTheCheckMarkAndKeepsTheFieldsLook) {
    AmbrelFieldMark mark(main);
    mark.resize(46, 46);
    mark.configure(46, false, std::nullopt);
    const auto receipt = event(AmbrelFieldEventKind::completed, true);
    mark.configure(46, true, receipt);  // a receipt does not switch the activity look
    EXPECT_FALSE(mark.renderedActive());
    EXPECT_EQ(mark.renderCount(), 1);
    EXPECT_TRUE(mark.fieldEvent().empty());  // no field pulse for a receipt
    ASSERT_NE(mark.receiptLayers(), nullptr);
    EXPECT_TRUE(mark.motion().has(CapsuleOrbReceiptLayers::catchKey));

    const double t0 = mark.now();
    const auto checkAt = CapsuleOrbReceiptLayers::checkPoints(46);
    int greenAtCheck[4] = {};
    const double moments[] = {0.2, 0.9, 1.3, 1.8};
    for (int i = 0; i < 4; ++i) {
        const QImage frame = mark.renderFrame(t0 + moments[i]).convertToFormat(QImage::Format_ARGB32);
        savePanelRender(frame, QString("field-receipt-completed-%1ms.png").arg(static_cast<int>(moments[i] * 1000)));
        const double ratio = frame.devicePixelRatio();
        // The check mark's corner point: deep green while it shows.
        const QRgb p = frame.pixel(static_cast<int>(checkAt[1].x() * ratio), static_cast<int>(checkAt[1].y() * ratio - 1));
        greenAtCheck[i] = qGreen(p) - qRed(p) > 60 && qRed(p) < 110;
    }
    EXPECT_EQ(greenAtCheck[0], 0);  // not yet drawn
    EXPECT_EQ(greenAtCheck[1], 1);
    EXPECT_EQ(greenAtCheck[2], 1);
    EXPECT_EQ(greenAtCheck[3], 0);  // faded and removed
    EXPECT_FALSE(mark.receiptLayers()->isAnimating(t0 + 1.8));

    // A following ordinary event cancels the receipt first.
    mark.configure(46, false, event(AmbrelFieldEventKind::progressing, false));
    EXPECT_TRUE(mark.receiptLayers()->check().empty());
    EXPECT_FALSE(mark.motion().has(CapsuleOrbReceiptLayers::catchKey));
    EXPECT_TRUE(mark.fieldEvent().has(AmbrelFieldMark::emphasisKey));
}

TEST_F(FieldMarkTest, ANewItemReceiptFliesTheBallIntoTheOrb) {
    AmbrelFieldMark mark(main);
    mark.configure(46, false, event(AmbrelFieldEventKind::newItem, true));
    mark.resize(mark.sizeHint());
    const double t0 = mark.now();
    const auto& ball = mark.receiptLayers()->incoming();
    const auto start = *ball.value("position", t0);
    EXPECT_NEAR(start[0], 23 - 20, 1e-6);
    EXPECT_NEAR(start[1], 23 - 17, 1e-6);
    const auto landed = *ball.value("position", t0 + 1.0 - 1e-6);
    EXPECT_NEAR(landed[0], 23, 0.01);
    EXPECT_NEAR(landed[1], 24, 0.01);
    for (double at : {0.3, 0.55, 0.75}) {
        savePanelRender(mark.renderFrame(t0 + at), QString("field-receipt-new-item-%1ms.png").arg(static_cast<int>(at * 1000)));
    }
    // The orb squashes wide and flat as the ball lands, then tall and narrow.
    double widest = 1, flattest = 1, tallest = 1;
    for (double at = 0; at < 1.25; at += 0.01) {
        const auto scale = *mark.motion().value("transform", t0 + at);
        if (scale[0] > widest) {
            widest = scale[0];
            flattest = scale[1];
        }
        tallest = std::max(tallest, scale[1]);
    }
    EXPECT_NEAR(widest, 1.1, 0.01);
    EXPECT_NEAR(flattest, 0.92, 0.01);
    EXPECT_NEAR(tallest, 1.06, 0.01);
}

TEST_F(FieldMarkTest, OtherKindsOfReceiptShowNothingOnTheOrb) {
    AmbrelFieldMark mark(main);
    mark.configure(46, false, event(AmbrelFieldEventKind::waiting, true));
    ASSERT_NE(mark.receiptLayers(), nullptr);
    EXPECT_FALSE(mark.receiptLayers()->isAnimating(mark.now()));
    EXPECT_EQ(mark.receiptLayers()->ringColour(), CapsuleReceiptMotion::receiptBlue());
}

TEST(PanelSymbols, EverySymbolNameResolvesToADrawing) {
    panelApplication();
    const auto names = AmbrelSymbols::names();
    ASSERT_GE(names.size(), 30u);
    QImage sheet(24 * 10, 24 * static_cast<int>((names.size() + 9) / 10), QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const QImage icon = AmbrelSymbols::image(names[i], 20, QColor(20, 90, 200));
        ASSERT_FALSE(icon.isNull());
        int inked = 0;
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x) {
                const QRgb p = icon.pixel(x, y);
                if (qAlpha(p) > 128) {
                    ++inked;
                    EXPECT_LT(qRed(p), 60);  // tinted, not drawn in the file's own colour
                }
            }
        EXPECT_GT(inked, 10);
        painter.drawImage(static_cast<int>(i % 10) * 24 + 2, static_cast<int>(i / 10) * 24 + 2, icon);
    }
    painter.end();
    savePanelRender(sheet, "symbols.png");
    EXPECT_TRUE(AmbrelSymbols::image("safari", 16, Qt::black).isNull() == false);
    EXPECT_TRUE(AmbrelSymbols::resourcePath("safari").endsWith("globe.svg"));  // no browser's mark for a web page
    EXPECT_TRUE(AmbrelSymbols::image("no.such.symbol", 16, Qt::black).isNull());
}

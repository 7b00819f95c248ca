#include <gtest/gtest.h>

#include "AmbrelKit/window/AmbrelPanelGeometry.h"

namespace ambrel {
namespace {

using Surface = AmbrelPanelState::Surface;

// A 1440 x 900 primary screen with a 24-point top bar, and a 1280 x 800 one to its right.
const AmbrelScreen primary{"primary", QRectF(0, 0, 1440, 900), QRectF(0, 24, 1440, 876)};
const AmbrelScreen second{"second", QRectF(1440, 0, 1280, 800), QRectF(1440, 0, 1280, 800)};
const std::vector<AmbrelScreen> twoScreens{primary, second};

TEST(PanelGeometryTest, FirstShowSitsAtThePointersScreenTwentyFromTheRightAndSixtyEightBelowTheTop) {
    struct Case {
        QPointF pointer;
        QRectF expected;
    };
    for (const Case& c : {Case{{100, 100}, QRectF(1440 - 190 - 20, 24 + 68, 190, 58)},
                          Case{{2000, 300}, QRectF(2720 - 190 - 20, 68, 190, 58)},
                          // No screen under the pointer: the primary one.
                          Case{{-50, -50}, QRectF(1440 - 190 - 20, 24 + 68, 190, 58)}}) {
        AmbrelPanelPlacement placement;
        const QRectF frame = AmbrelPanelGeometry::frame({190, 58}, Surface::capsule, twoScreens, c.pointer,
                                                        std::nullopt, placement);
        EXPECT_EQ(frame, c.expected) << c.pointer.x();
        EXPECT_EQ(placement.anchoredTopRight, QPointF(c.expected.right(), c.expected.top()));
    }
}

TEST(PanelGeometryTest, StoredRadarHeightsAreClampedAndDefaultToFiveHundred) {
    struct Case {
        std::optional<double> stored;
        double height;
    };
    for (const Case& c : {Case{200, 360}, Case{900, 760}, Case{std::nullopt, 500}, Case{0, 500}, Case{-3, 500},
                          Case{420, 420}, Case{std::nan(""), 500}}) {
        EXPECT_EQ(AmbrelPanelGeometry::workRadarHeight(c.stored), c.height) << c.stored.value_or(-1);
    }
}

TEST(PanelGeometryTest, LaterSurfacesKeepTheTopRightAnchorAndCardsDoNotMoveIt) {
    AmbrelPanelPlacement placement;
    const QRectF capsule = AmbrelPanelGeometry::frame({190, 58}, Surface::capsule, twoScreens, {100, 100},
                                                      std::nullopt, placement);
    const QRectF radar = AmbrelPanelGeometry::frame({404, 500}, Surface::workRadar, twoScreens, {2000, 100},
                                                    capsule, placement);
    EXPECT_EQ(radar, QRectF(capsule.right() - 404, capsule.top(), 404, 500));
    // A tall card is cut to the visible height minus 24 and pushed inside the screen,
    // but the capsule returns to where it was.
    const QRectF card = AmbrelPanelGeometry::frame({540, 2000}, Surface::suggestion, twoScreens, {}, radar, placement);
    EXPECT_EQ(card.height(), 876 - 24);
    EXPECT_EQ(card.bottom(), 900);
    EXPECT_EQ(placement.anchoredTopRight, QPointF(capsule.right(), capsule.top()));
    EXPECT_EQ(AmbrelPanelGeometry::frame({190, 58}, Surface::capsule, twoScreens, {}, card, placement), capsule);
}

TEST(PanelGeometryTest, ARadarOnAShortScreenKeepsItsMinimumHeight) {
    const std::vector<AmbrelScreen> shortScreen{{"short", QRectF(0, 0, 800, 380), QRectF(0, 0, 800, 380)}};
    AmbrelPanelPlacement placement;
    const QRectF radar =
        AmbrelPanelGeometry::frame({404, 500}, Surface::workRadar, shortScreen, {10, 10}, std::nullopt, placement);
    EXPECT_EQ(radar.height(), 360);
}

TEST(PanelGeometryTest, DraggingToTheSecondScreenAndBackPlacesTheNextSurfaceThere) {
    AmbrelPanelPlacement placement;
    const QRectF capsule = AmbrelPanelGeometry::frame({190, 58}, Surface::capsule, twoScreens, {100, 100},
                                                      std::nullopt, placement);
    const QRectF dragged =
        AmbrelPanelGeometry::draggedFrame(capsule, {800, 200}, twoScreens, 0, placement);
    EXPECT_EQ(dragged, capsule.translated(800, 200));
    EXPECT_EQ(placement.screen, QString("second"));
    const QRectF radar =
        AmbrelPanelGeometry::frame({404, 500}, Surface::workRadar, twoScreens, {100, 100}, dragged, placement);
    EXPECT_EQ(radar, QRectF(dragged.right() - 404, dragged.top(), 404, 500));
    EXPECT_TRUE(second.geometry.contains(radar.center()));

    // Dragged far past the first screen's left edge: kept inside its available area.
    const QRectF back = AmbrelPanelGeometry::draggedFrame(dragged, {-5000, 0}, twoScreens, 1, placement);
    EXPECT_EQ(back.left(), 1440);  // the centre is on no screen: the window's own screen holds it
    const QRectF home = AmbrelPanelGeometry::draggedFrame(dragged, {-1600, -280}, twoScreens, 1, placement);
    EXPECT_EQ(placement.screen, QString("primary"));
    EXPECT_EQ(home.top(), 24);  // below the top bar
    EXPECT_EQ(AmbrelPanelGeometry::frame({190, 58}, Surface::capsule, twoScreens, {2000, 100}, home, placement), home);
}

TEST(PanelGeometryTest, AForgottenScreenFallsBackToTheScreenUnderTheWindow) {
    AmbrelPanelPlacement placement{QPointF(2600, 100), QString("gone")};
    const QRectF frame = AmbrelPanelGeometry::frame({190, 58}, Surface::capsule, twoScreens, {10, 10},
                                                    QRectF(2410, 100, 190, 58), placement);
    EXPECT_EQ(frame, QRectF(2410, 100, 190, 58));
    EXPECT_EQ(placement.screen, QString("second"));
    // No screens at all: the 1440 x 900 fallback area and no screen remembered.
    AmbrelPanelPlacement none;
    EXPECT_EQ(AmbrelPanelGeometry::frame({190, 58}, Surface::capsule, {}, {}, std::nullopt, none),
              QRectF(1440 - 210, 68, 190, 58));
    EXPECT_FALSE(none.screen);
}

TEST(PanelGeometryTest, RadarResizeKeepsTheTopEdgeWithinItsLimits) {
    const QRectF origin(1000, 92, 404, 500);
    struct Case {
        double translation;
        double height;
    };
    // The room below: 900 − 92 − 12 = 796, so the maximum of 760 holds.
    for (const Case& c : {Case{-1000, 360}, Case{1000, 760}, Case{40, 540}, Case{0, 500}}) {
        const QRectF frame = AmbrelPanelGeometry::resizedRadarFrame(origin, c.translation, twoScreens, 0);
        EXPECT_EQ(frame, QRectF(1000, 92, 404, c.height)) << c.translation;
    }
    // Low on the screen the room down to 12 above the bottom decides (never below 360).
    const QRectF low(1000, 400, 404, 400);
    EXPECT_EQ(AmbrelPanelGeometry::resizedRadarFrame(low, 1000, twoScreens, 0).height(), 900 - 400 - 12);
    const QRectF lower(1000, 700, 404, 190);
    EXPECT_EQ(AmbrelPanelGeometry::resizedRadarFrame(lower, 1000, twoScreens, 0).height(), 360);
}

TEST(PanelGeometryTest, ClampingMovesAFrameInsideAndPinsAnOversizedOneToTheTopLeft) {
    const QRectF bounds(0, 0, 100, 100);
    EXPECT_EQ(AmbrelPanelGeometry::clampedFrame({90, -5, 20, 20}, bounds), QRectF(80, 0, 20, 20));
    EXPECT_EQ(AmbrelPanelGeometry::clampedFrame({-10, 95, 20, 20}, bounds), QRectF(0, 80, 20, 20));
    EXPECT_EQ(AmbrelPanelGeometry::clampedFrame({30, 30, 200, 200}, bounds), QRectF(0, 0, 200, 200));
}

}  // namespace
}  // namespace ambrel

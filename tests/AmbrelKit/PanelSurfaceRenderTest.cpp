// The card surface: its edge and shadows follow the hover emphasis, it draws
// nothing when a container manages it, and it reads in dark and light.

#include <QPainter>

#include <gtest/gtest.h>

#include "AmbrelKit/panel/AmbrelPanelSurface.h"
#include "PanelRenders.h"

using namespace ambrel;

namespace {
QImage draw(const AmbrelPanelSurface& surface, const AmbrelPanelAppearance& appearance) {
    QImage image(260, 120, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    surface.paint(p, QRectF(20, 16, 220, 84), appearance);
    return image;
}
}  // namespace

TEST(PanelSurface, EmphasisStrengthensEdgeAndShadows) {
    const AmbrelPanelSurface rest{24, false}, hover{24, true};
    EXPECT_NEAR(rest.edgeHighlight().alphaF(), 0.18, 0.01);
    EXPECT_NEAR(hover.edgeHighlight().alphaF(), 0.26, 0.01);
    EXPECT_DOUBLE_EQ(rest.outerShadow().opacity, 0.075);
    EXPECT_DOUBLE_EQ(hover.outerShadow().opacity, 0.11);
    EXPECT_DOUBLE_EQ(rest.tightShadow().opacity, 0.08);
    EXPECT_DOUBLE_EQ(hover.tightShadow().opacity, 0.12);
    EXPECT_DOUBLE_EQ(AmbrelPanelSurface::transitionCornerRadius(0.5), 22.5);
}

TEST(PanelSurface, DrawsCardAndShadowUnlessExternallyManaged) {
    ambrel::testing::panelApplication();
    for (bool dark : {false, true}) {
        AmbrelPanelAppearance appearance;
        appearance.dark = dark;
        const QImage image = draw({24, true}, appearance);
        ambrel::testing::savePanelRender(image, dark ? "surface-dark.png" : "surface-light.png");
        EXPECT_GE(qAlpha(image.pixel(130, 58)), appearance.surfaceFill().alpha());  // inside the card
        EXPECT_GT(qAlpha(image.pixel(130, 103)), 0);                                 // shadow under it
        EXPECT_EQ(qAlpha(image.pixel(2, 2)), 0);                                     // far outside
    }
    AmbrelPanelSurface managed{24, true};
    managed.externallyManaged = true;
    const QImage none = draw(managed, {});
    for (int y = 0; y < none.height(); ++y)
        for (int x = 0; x < none.width(); ++x) ASSERT_EQ(qAlpha(none.pixel(x, y)), 0) << x << "," << y;
}

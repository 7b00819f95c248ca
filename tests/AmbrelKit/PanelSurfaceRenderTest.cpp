// The card surface: its edge and shadows follow the hover emphasis, it draws
// nothing when a container manages it, and it reads in dark and light. Its
// cached form draws the same pixels and is drawn again whenever they change.

#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "AmbrelKit/panel/AmbrelPanelSurface.h"
#include "PanelRenders.h"

using namespace ambrel;

namespace {
// A scene of one card on a transparent canvas of `ratio` device pixels per point.
struct Scene {
    AmbrelPanelSurface surface{24, false};
    QRectF card{20, 16, 220, 84};
    AmbrelPanelAppearance appearance;
    double ratio = 1;
};

QImage canvas(double ratio) {
    QImage image(static_cast<int>(260 * ratio), static_cast<int>(120 * ratio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

QImage drawDirect(const Scene& scene) {
    QImage image = canvas(scene.ratio);
    QPainter p(&image);
    scene.surface.paint(p, scene.card, scene.appearance);
    return image;
}

QImage drawCached(AmbrelPanelSurface::Cache& cache, const Scene& scene) {
    QImage image = canvas(scene.ratio);
    QPainter p(&image);
    cache.paint(p, scene.surface, scene.card, scene.appearance);
    return image;
}

// The largest difference of any channel of any pixel.
int maxDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return 256;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return worst;
}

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

TEST(PanelSurface, CachedDrawingEqualsTheDirectOneAndFollowsEveryChange) {
    ambrel::testing::panelApplication();
    // Each change alters the picture; the cache draws again and still matches.
    const std::vector<std::pair<const char*, std::function<void(Scene&)>>> changes = {
        {"start", [](Scene&) {}},
        {"wider card", [](Scene& s) { s.card.setWidth(200); }},
        {"taller card", [](Scene& s) { s.card.setHeight(60); }},
        {"half-pixel offset", [](Scene& s) { s.card.translate(0.5, 0.25); }},
        {"corner radius", [](Scene& s) { s.surface.cornerRadius = 21; }},
        {"emphasis", [](Scene& s) { s.surface.emphasized = true; }},
        {"dark", [](Scene& s) { s.appearance.dark = true; }},
        {"high contrast (wider stroke)", [](Scene& s) { s.appearance.highContrast = true; }},
        {"device pixel ratio", [](Scene& s) { s.ratio = 2; }},
        {"fractional ratio", [](Scene& s) { s.ratio = 1.25; }},
    };
    AmbrelPanelSurface::Cache cache;
    Scene scene;
    int renders = 0;
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        change(scene);
        EXPECT_LE(maxDifference(drawCached(cache, scene), drawDirect(scene)), 2);
        EXPECT_EQ(cache.renderCount(), ++renders);
        // The same picture again is a blit of the kept image.
        EXPECT_LE(maxDifference(drawCached(cache, scene), drawDirect(scene)), 2);
        EXPECT_EQ(cache.renderCount(), renders);
    }
    // A move by whole pixels keeps the image and draws it at the new place.
    scene.ratio = 1;
    drawCached(cache, scene);
    renders = cache.renderCount();
    scene.card.translate(-3, 2);
    EXPECT_LE(maxDifference(drawCached(cache, scene), drawDirect(scene)), 2);
    EXPECT_EQ(cache.renderCount(), renders);
}

TEST(PanelSurface, CacheDrawsDirectlyUnderARotationAndNothingWhenManaged) {
    ambrel::testing::panelApplication();
    AmbrelPanelSurface::Cache cache;
    Scene scene;
    auto rotated = [&](auto&& paint) {
        QImage image = canvas(1);
        QPainter p(&image);
        p.translate(130, 60);
        p.rotate(7);
        p.translate(-130, -60);
        paint(p);
        return image;
    };
    const QImage cached = rotated([&](QPainter& p) { cache.paint(p, scene.surface, scene.card, scene.appearance); });
    const QImage direct = rotated([&](QPainter& p) { scene.surface.paint(p, scene.card, scene.appearance); });
    EXPECT_EQ(cached, direct);
    EXPECT_EQ(cache.renderCount(), 0);

    scene.surface.externallyManaged = true;
    EXPECT_EQ(drawCached(cache, scene), canvas(1));
    EXPECT_EQ(cache.renderCount(), 0);
}

#pragma once

// The panel view tests' application on Qt's offscreen platform, and where
// their renders go: the build folder's renders/panel (and $AMBREL_RENDER_DIR
// when set), for people to look at.

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <vector>

#include <gtest/gtest.h>

#include "AmbrelKit/panel/AmbrelPanelAppearance.h"
#include "QuenbyApp/ui/OffscreenApplication.h"

namespace ambrel::testing {

inline void panelApplication() { quenby::testing::offscreenApplication(); }

inline void savePanelRender(const QImage& image, const QString& name) {
    for (const QByteArray& dir : {QByteArray(AMBREL_PANEL_RENDER_DIR), qgetenv("AMBREL_RENDER_DIR")}) {
        if (dir.isEmpty()) continue;
        QDir().mkpath(QString::fromLocal8Bit(dir));
        EXPECT_TRUE(image.save(QString::fromLocal8Bit(dir) + "/" + name)) << name.toStdString();
    }
}

// The looks the panel is checked in: light, dark and high contrast.
struct PanelLook {
    const char* name;
    AmbrelPanelAppearance appearance;
};
inline std::vector<PanelLook> panelLooks() {
    return {{"light", {}}, {"dark", {.dark = true}}, {"contrast", {.highContrast = true}},
            {"dark-contrast", {.dark = true, .highContrast = true}}};
}

// `widget` over a desktop-like ground of the look, at `scale` device pixels
// per point, saved as "look-<name>-<look>-x<scale>.png".
inline QImage savePanelLookRender(QWidget& widget, const QString& name, const PanelLook& look, int scale) {
    QImage image((widget.size() + QSize(32, 32)) * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(look.appearance.dark ? QColor(28, 30, 36) : QColor(226, 230, 236));
    QPainter painter(&image);
    widget.render(&painter, QPoint(16, 16), QRegion(), QWidget::DrawChildren);
    painter.end();
    savePanelRender(image, QStringLiteral("look-%1-%2-x%3.png").arg(name, QString::fromUtf8(look.name)).arg(scale));
    return image;
}

}  // namespace ambrel::testing

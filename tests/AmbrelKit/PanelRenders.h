#pragma once

// The panel view tests' application on Qt's offscreen platform, and where
// their renders go: the build folder's renders/panel (and $AMBREL_RENDER_DIR
// when set), for people to look at.

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QWidget>

#include <cstdlib>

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

// While it lives, every text role of Qt's application palette is a colour no
// look uses. Qt's palette stays light-themed while the panel turns dark, so no
// text of the panel may take its ink from it: showsPaletteInk() finds any.
class MarkedPaletteInk {
public:
    static inline const QColor ink{255, 0, 255};
    MarkedPaletteInk() : saved_(QApplication::palette()) {
        QPalette marked = saved_;
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::BrightText,
                                    QPalette::ToolTipText, QPalette::HighlightedText, QPalette::PlaceholderText})
                marked.setColor(group, role, ink);
        QApplication::setPalette(marked);
    }
    ~MarkedPaletteInk() { QApplication::setPalette(saved_); }
    MarkedPaletteInk(const MarkedPaletteInk&) = delete;
    MarkedPaletteInk& operator=(const MarkedPaletteInk&) = delete;

private:
    QPalette saved_;
};

// Whether a pixel of `image` has the marked palette's ink (a glyph's inside).
inline bool showsPaletteInk(const QImage& image) {
    const QColor ink = MarkedPaletteInk::ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green()) + std::abs(c.blue() - ink.blue()) < 40)
                return true;
        }
    return false;
}

}  // namespace ambrel::testing

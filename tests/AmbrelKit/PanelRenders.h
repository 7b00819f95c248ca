#pragma once

// The panel view tests' application on Qt's offscreen platform, and where
// their renders go: the build folder's renders/panel (and $AMBREL_RENDER_DIR
// when set), for people to look at.

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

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

}  // namespace ambrel::testing

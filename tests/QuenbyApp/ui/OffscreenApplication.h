#pragma once

// The one QApplication of the interface tests, on Qt's offscreen platform
// unless the process already has one, and where their renders are written.

#include <QApplication>
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#ifdef QUENBY_TEST_INTERFACE_TRANSLATIONS
#include "QuenbyApp/qt/InterfaceTranslations.h"
#endif
#include "support/TempDir.h"

namespace quenby::testing {

inline QApplication& offscreenApplication() {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
    static int argc = 1;
    static char name[] = "test_app_ui";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* instance = new QApplication(argc, argv);
#ifdef QUENBY_TEST_INTERFACE_TRANSLATIONS
    // As the program does: Qt's own texts in Chinese (the panel's tests do
    // without the application's library).
    quenby::app::installInterfaceTranslations(*instance);
#endif
    return *instance;
}

// Writes `image` as `name` into `dir`, and into $AMBREL_RENDER_DIR when that
// is set, for people to look at.
inline void saveRender(const QImage& image, const QString& name, const TempDir& dir) {
    ASSERT_TRUE(image.save(QString::fromStdString((dir / "").string()) + name));
    const QByteArray extra = qgetenv("AMBREL_RENDER_DIR");
    if (!extra.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(extra));
        EXPECT_TRUE(image.save(QString::fromLocal8Bit(extra) + "/" + name));
    }
}

}  // namespace quenby::testing

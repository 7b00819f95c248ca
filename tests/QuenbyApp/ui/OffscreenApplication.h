#pragma once

// The one QApplication of the interface tests, on Qt's offscreen platform
// unless the process already has one.

#include <QApplication>

namespace quenby::testing {

inline QApplication& offscreenApplication() {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
    static int argc = 1;
    static char name[] = "test_app_ui";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

}  // namespace quenby::testing

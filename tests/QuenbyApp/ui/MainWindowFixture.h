#pragma once

// The main window over a test model on Qt's offscreen platform: shown at a
// size, run until the model and Qt are idle, a page opened once its fade-in
// is over. `Base` is the model's fixture (AppModelFixture or one built on it).

#include <QApplication>
#include <QPalette>
#include <QSize>
#include <QTest>

#include <memory>
#include <vector>

#include "QuenbyApp/qt/MainWindow.h"
#include "QuenbyApp/qt/OnboardingPresenter.h"
#include "QuenbyApp/ui/OffscreenApplication.h"
#include "QuenbyApp/window/views/AmbrelApplicationChooser.h"
#include "QuenbyApp/window/views/AmbrelCapturePage.h"
#include "QuenbyApp/window/views/OnboardingSheet.h"

namespace quenby::app::model_testing {

template <class Base>
struct MainWindowFixture : Base {
    void TearDown() override {
        window.reset();
        Base::TearDown();
    }
    // Runs the model's work, answering hot-key registrations, and then Qt's,
    // until both are idle.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            while (!this->markerHotKey.pending.empty()) this->markerHotKey.answerNext();
            this->run();
            QApplication::processEvents();
        }
    }
    // Shows a new window over the model at `size`; a first launch presents
    // setup over it, which `hideSetup` puts away to show the page behind.
    void showWindow(QSize size, bool hideSetup) {
        window = std::make_unique<MainWindow>(*this->model);
        window->resize(size);
        window->show();
        settle();
        if (!hideSetup) return;
        if (OnboardingSheet* sheet = window->onboarding()->sheet()) sheet->hide();
        settle();
    }
    // Shows `destination` once the cross-fade into it is over.
    void open(AmbrelDestination destination) {
        window->select(destination);
        QTest::qWait(250);
        settle();
    }

    // The capture page's chooser of an application to leave out, opened over
    // `entries` and loaded; none when it is not.
    AmbrelApplicationChooser* openApplicationChooser(std::vector<platform::DesktopEntryIndex::Entry> entries) {
        open(AmbrelDestination::capture);
        auto* capture = dynamic_cast<AmbrelCapturePage*>(window->currentPage());
        if (!capture) return nullptr;
        capture->setApplicationLoader([entries] { return platform::DesktopEntryIndex(entries); });
        capture->chooseExcludedApplication();
        AmbrelApplicationChooser* chooser = capture->applicationChooser();
        for (int i = 0; chooser && i < 200 && !chooser->isLoaded(); ++i) QTest::qWait(10);
        settle();
        return chooser && chooser->isLoaded() ? chooser : nullptr;
    }

    quenby::testing::TempDir renders;
    std::unique_ptr<MainWindow> window;
};

// A dark desktop's palette, as a dark GTK or Qt theme hands it to the program.
inline QPalette darkDesktopPalette() {
    QPalette p;
    const QColor text(232, 232, 236), disabled(128, 128, 134);
    p.setColor(QPalette::Window, QColor(36, 36, 38));
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, QColor(28, 28, 30));
    p.setColor(QPalette::AlternateBase, QColor(44, 44, 48));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(54, 54, 58));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::ToolTipBase, QColor(54, 54, 58));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(150, 150, 156));
    p.setColor(QPalette::Highlight, QColor(53, 132, 228));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(120, 170, 255));
    p.setColor(QPalette::Light, QColor(80, 80, 86));
    p.setColor(QPalette::Midlight, QColor(66, 66, 70));
    p.setColor(QPalette::Mid, QColor(48, 48, 52));
    p.setColor(QPalette::Dark, QColor(20, 20, 22));
    p.setColor(QPalette::Shadow, Qt::black);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabled);
    return p;
}

}  // namespace quenby::app::model_testing

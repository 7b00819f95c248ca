#pragma once

// The main window over a test model on Qt's offscreen platform: shown at a
// size, run until the model and Qt are idle, a page opened once its fade-in
// is over. `Base` is the model's fixture (AppModelFixture or one built on it).

#include <QApplication>
#include <QSize>
#include <QTest>

#include <memory>

#include "QuenbyApp/qt/MainWindow.h"
#include "QuenbyApp/qt/OnboardingPresenter.h"
#include "QuenbyApp/ui/OffscreenApplication.h"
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

    quenby::testing::TempDir renders;
    std::unique_ptr<MainWindow> window;
};

}  // namespace quenby::app::model_testing

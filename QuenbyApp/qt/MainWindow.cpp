#include "QuenbyApp/qt/MainWindow.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include "QuenbyApp/shell/AppModel.h"

namespace quenby::app {

namespace {
MainWindow* gHosted = nullptr;
}

MainWindow::MainWindow(AppModel& model, QWidget* parent) : QMainWindow(parent), model_(model) {
    setWindowTitle("Ambrel");
    setObjectName("AmbrelMainWindow");
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    resize(kWidth, kHeight);
    // The pages are not built yet: the window shows only the run state.
    auto* status = new QLabel(this);
    status->setTextFormat(Qt::PlainText);
    status->setAlignment(Qt::AlignCenter);
    status->setObjectName("statusLabel");
    setCentralWidget(status);
    auto update = [this, status] {
        status->setText(QString::fromStdString(model_.statusLabel() + "\n" + model_.runtimeDetail()));
    };
    update();
    model_.addChangeObserver(update);
}

MainWindow* WindowPresenter::hostedWindow() { return gHosted; }

MainWindow* WindowPresenter::present(AppModel& model) {
    if (!gHosted) {
        gHosted = new MainWindow(model);  // kept for the life of the process
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            gHosted->move(area.center() - QPoint(MainWindow::kWidth / 2, MainWindow::kHeight / 2));
        }
    }
    gHosted->show();
    gHosted->raise();
    gHosted->activateWindow();
    return gHosted;
}

}  // namespace quenby::app

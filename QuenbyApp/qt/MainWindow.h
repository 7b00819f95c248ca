#pragma once

// The one main window: created on first demand and kept for the life of the
// process; closing only hides it. Its pages come later.

#include <QMainWindow>

namespace quenby::app {

class AppModel;

class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kWidth = 1080;
    static constexpr int kHeight = 760;
    static constexpr int kMinimumWidth = 980;
    static constexpr int kMinimumHeight = 680;

    explicit MainWindow(AppModel& model, QWidget* parent = nullptr);

private:
    AppModel& model_;
};

// Creates the main window on first use, else brings it forward.
class WindowPresenter {
public:
    WindowPresenter() = delete;
    static MainWindow* present(AppModel& model);
    static MainWindow* hostedWindow();
};

}  // namespace quenby::app

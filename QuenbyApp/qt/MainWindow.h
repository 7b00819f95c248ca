#pragma once

// The one main window: created on first demand and kept for the life of the
// process; closing only hides it. A sidebar of the destinations this build
// has pages for, a run-state card, and the detail column with the selected
// page under one banner that shows the model's error message.

#include <QMainWindow>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "QuenbyApp/window/AmbrelDestination.h"
#include "QuenbyCore/recommendations/WorkContextRestorer.h"

class QLabel;
class QScreen;
class QStackedWidget;

namespace quenby::app {

namespace kit {
class AmbrelElidedLabel;
}
class AgentController;
class AgentLoginFlows;
class AgentSettingsPage;
class AmbrelSidebar;
class AppModel;
class OnboardingPresenter;

class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kWidth = 1080;
    static constexpr int kHeight = 760;
    static constexpr int kMinimumWidth = 980;
    static constexpr int kMinimumHeight = 680;
    // The frame's top assumed before the window manager has framed the window.
    static constexpr int kAssumedTitleBar = 32;

    using PageFactory = std::function<QWidget*(QWidget* parent)>;

    explicit MainWindow(AppModel& model, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Adds (or replaces) the page of `destination`; the sidebar lists it from now on.
    void setPage(AmbrelDestination destination, PageFactory factory);
    // Shows `destination` when it has a page, built anew unless it is shown.
    void select(AmbrelDestination destination);
    // A click on a sidebar row.
    void chooseInSidebar(AmbrelDestination destination);
    std::optional<AmbrelDestination> selection() const { return selection_; }
    QWidget* currentPage() const;
    AgentSettingsPage* agentPage() const;
    AmbrelSidebar* sidebar() const { return sidebar_; }

    // Caps the minimum size by `screen`'s available area, and shrinks the
    // window into it; with `place`, also gives it its default size there and
    // centres it with its title bar on the screen.
    void fitScreen(const QScreen* screen, bool place);
    // From now on, fits each screen the window moves to and each change of its area.
    void followScreens();

    // First-launch setup as the window decides it on each appearance.
    bool isShowingOnboarding() const { return showingOnboarding_; }
    // The flow's end: completed, step 0, closed.
    void completeOnboarding();
    // The general page's rerun: step 0, shown.
    void rerunOnboarding();
    OnboardingPresenter* onboarding() const { return onboarding_.get(); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuildSidebar();
    void refresh();
    void showInitialDestination();

    AppModel& model_;
    // The controllers the pages work on, as the model was assembled with them.
    AgentController& agents_;
    AgentLoginFlows* loginFlows_;
    uint64_t observer_ = 0;
    AmbrelSidebar* sidebar_;
    kit::AmbrelElidedLabel* errorBanner_;
    QWidget* errorBannerHost_;
    QStackedWidget* pages_;
    std::map<AmbrelDestination, PageFactory> factories_;
    std::optional<AmbrelDestination> selection_;
    bool showingOnboarding_ = false;
    bool constructing_ = true;
    bool followsScreen_ = false;
    QMetaObject::Connection screenArea_;  // the current screen's area changes
    std::unique_ptr<OnboardingPresenter> onboarding_;
};

// Creates the main window on first use, else brings it forward.
class WindowPresenter {
public:
    WindowPresenter() = delete;
    static MainWindow* present(AppModel& model);
    static MainWindow* hostedWindow();
    // How pages reopen a work context; set once before the window is made.
    static void setContextRestoration(WorkContextRestoration restore);
    static const WorkContextRestoration& contextRestoration();
};

}  // namespace quenby::app

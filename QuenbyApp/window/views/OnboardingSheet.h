#pragma once

// First-launch setup drawn as a sheet over the main window (820 x 660, or
// the available area of its screen where that is smaller): the header with
// the step counter and indicator, the current step's content, and the footer
// with quit or back, the blocking hint and the primary button. The
// window's close button puts it away unfinished (a first run keeps its stored
// step, a rerun of a finished setup ends; the general page opens it again);
// Escape does nothing. It
// draws what the flow and the model say, rebuilding the content only when
// that changes, and hands the user's actions to the flow or its handlers.

#include <QDialog>
#include <QPointer>

#include <functional>
#include <string>

#include "QuenbyApp/window/OnboardingFlow.h"
#include "QuenbyApp/window/OnboardingPresentation.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace quenby::app {

namespace kit {
class AmbrelActionButton;
class AmbrelConfirmationDialog;
}

class OnboardingSheet final : public QDialog {
public:
    static constexpr int kWidth = 820;
    static constexpr int kHeight = 660;

    struct Handlers {
        std::function<OnboardingModelState()> state;
        std::function<OnboardingAgentInput()> agents;
        // select, install, verify, refresh and openDocumentation of an agent row.
        std::function<void(const AgentRowCommand&)> rowCommand;
        // A sign-in that needs no device-code dialog.
        std::function<void(const std::string& agentID, const std::string& optionID)> startLogin;
        std::function<void(bool)> setAllowObservedContent;
        std::function<void()> requestAccessibilityPermission;
        std::function<void()> installAndRelaunch;
        // "改用Ambrel云服务": switches model calls to the cloud.
        std::function<void()> useCloud;
        // Builds the cloud account pane of the cloud face; none: the face shows only its heading.
        std::function<QWidget*(QWidget* parent)> cloudPane;
        // The model's error and agent message, whose changes after an action
        // of the sheet are shown in the sheet as that action's result.
        std::function<OnboardingMessages()> messages;
    };

    OnboardingSheet(OnboardingFlow& flow, Handlers handlers, QWidget* parent = nullptr);
    ~OnboardingSheet() override;

    // Draws the flow and the model as they are now.
    void refresh();
    // The device-code dialog, while one is open (tests).
    kit::AmbrelConfirmationDialog* deviceLoginDialog() const { return deviceDialog_; }
    // Where the current step's content scrolls when it is taller than the sheet.
    QScrollArea* contentScroll() const { return contentScroll_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Keeps the sheet hanging from the main window's top edge.
    void followWindow();
    QWidget* buildContent(int step, const OnboardingModelState& state, const OnboardingAgentContent& agents);
    QWidget* welcomeStep();
    QWidget* permissionStep(const OnboardingModelState& state);
    QWidget* agentStep(const OnboardingAgentContent& agents);
    QWidget* cloudStep();
    QWidget* readyStep(const OnboardingModelState& state);
    void onRowCommand(const AgentRowCommand& command);
    // Before each action of the user: what the model reports next is its result.
    void acted();
    // The current step's place for the result of an action taken on it.
    QLabel* resultLine(QWidget* parent);
    void showResult();
    void showDeviceLoginDialog();

    OnboardingFlow& flow_;
    Handlers handlers_;
    QLabel* caption_;
    QLabel* counter_;
    QWidget* indicator_;
    QScrollArea* contentScroll_;
    QWidget* contentHost_;
    QVBoxLayout* contentLayout_;
    QWidget* content_ = nullptr;
    // What the content was built from; rebuilt only when this changes.
    int builtStep_ = -1;
    int builtRevision_ = -1;
    OnboardingModelState builtState_;
    OnboardingAgentContent builtAgents_;
    kit::AmbrelActionButton* quit_;
    QWidget* back_;
    QLabel* hint_;
    QWidget* primary_;
    kit::AmbrelConfirmationDialog* deviceDialog_ = nullptr;
    OnboardingFrame frame_;
    OnboardingActionResults results_;
    QPointer<QLabel> resultLine_;
};

}  // namespace quenby::app

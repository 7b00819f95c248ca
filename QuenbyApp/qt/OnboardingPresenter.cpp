#include "QuenbyApp/qt/OnboardingPresenter.h"
#include "QuenbyApp/qt/OpenDocumentation.h"

#include <QDesktopServices>
#include <QUrl>
#include <QWidget>

#include "QuenbyApp/shell/AppModel.h"
#include "QuenbyApp/window/OpenWebLink.h"
#include "QuenbyApp/window/views/CloudAccountPane.h"
#include "QuenbyApp/window/views/OnboardingSheet.h"

namespace quenby::app {

OnboardingPresenter::OnboardingPresenter(AppModel& model, QWidget* window, std::function<void()> completed)
    : model_(model), window_(window), completed_(std::move(completed)), adapter_(model) {
    observer_ = model_.addChangeObserver([this] {
        if (sheet_ && sheet_->isVisible()) sheet_->refresh();
    });
}

OnboardingPresenter::~OnboardingPresenter() {
    model_.removeChangeObserver(observer_);
    delete sheet_.data();
}

OnboardingSheet* OnboardingPresenter::sheet() const { return sheet_.data(); }

bool OnboardingPresenter::isPresented() const { return sheet_ && sheet_->isVisible(); }

void OnboardingPresenter::present() {
    if (isPresented()) {
        sheet_->raise();
        return;
    }
    // The previous presentation ended inside one of its own callbacks: it goes now.
    delete sheet_.data();
    flow_ = std::make_unique<OnboardingFlow>(model_.defaults(), adapter_, model_.mainScheduler());
    OnboardingSheet::Handlers h;
    h.state = [this] { return adapter_.onboardingState(); };
    h.agents = [this] { return onboardingAgentInput(model_); };
    h.rowCommand = [this](const AgentRowCommand& command) {
        AgentController& agents = model_.agents();
        switch (command.kind) {
            case AgentRowCommandKind::select: agents.setSelectedAgentID(command.agentID); return;
            case AgentRowCommandKind::verify: agents.verifyAgent(command.agentID, false, [] {}); return;
            case AgentRowCommandKind::refresh: agents.refreshAgentConnection(command.agentID, [] {}); return;
            case AgentRowCommandKind::install:
                if (AgentLoginFlows* flows = model_.agentLoginFlows()) flows->startAgentInstallation(command.agentID);
                return;
            case AgentRowCommandKind::openDocumentation: {
                const QUrl url(QString::fromStdString(command.url));
                openDocumentation(model_, url);
                return;
            }
            case AgentRowCommandKind::login:
            case AgentRowCommandKind::requestLogout: return;
        }
    };
    h.startLogin = [this](const std::string& agentID, const std::string& optionID) {
        adapter_.startAgentLogin(agentID, optionID);
    };
    h.setAllowObservedContent = [this](bool on) { model_.agents().setAllowObservedContent(on); };
    h.requestAccessibilityPermission = [this] { model_.requestAccessibilityPermission(); };
    h.installAndRelaunch = [this] { model_.installAndRelaunch(); };
    h.useCloud = [this] {
        if (CloudAccountAccess* cloud = model_.cloudAccount()) cloud->selectMode(ModelExecutionMode::cloud, [] {});
    };
    if (CloudAccountController* cloud = model_.cloudAccountController())
        h.cloudPane = [this, cloud](QWidget* parent) -> QWidget* {
            return new CloudAccountPane(
                *cloud, [this](const std::string& url) { openWebLink(model_, model_.desktopOpener(), "cloud", url); },
                parent);
        };
    h.messages = [this] {
        return OnboardingMessages{model_.errorMessage(), model_.agents().agentOperationMessage()};
    };
    sheet_ = new OnboardingSheet(*flow_, std::move(h), window_);
    // The window manager's close button ends the presentation as well.
    QObject::connect(sheet_.data(), &QDialog::finished, sheet_.data(), [this] { release(); });
    flow_->onChange = [this] {
        if (sheet_) sheet_->refresh();
    };
    flow_->dismiss = [this] { close(); };
    flow_->completion = [this] {
        close();
        if (completed_) completed_();
    };
    sheet_->show();
    sheet_->raise();
}

void OnboardingPresenter::close() {
    if (sheet_) sheet_->hide();
    release();
}

// An ended presentation keeps nothing: its widgets, pictures and window
// buffer go (after the callback it may be inside of has returned).
void OnboardingPresenter::release() {
    if (sheet_) sheet_->deleteLater();
}

}  // namespace quenby::app

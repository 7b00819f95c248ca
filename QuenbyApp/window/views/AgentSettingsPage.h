#pragma once

// The agent page: the header, then in a scroll area the cloud notice (cloud
// mode only), the agent connections with the line under them, and the
// content-sharing section. It draws an AgentPageContent and hands the user's
// actions to its handlers; its only own state is the two confirmations and
// the result of its summarize button, shown beside it.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "QuenbyApp/shell/ManualSummaryOutcome.h"
#include "QuenbyApp/window/AgentSettingsPresentation.h"
#include "QuenbyApp/window/kit/AmbrelConfirmationDialog.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace quenby::app {

class AgentConnectionRowView;
namespace kit {
class AmbrelActionButton;
class AmbrelSettingsSection;
class AmbrelSwitchRow;
}  // namespace kit

class AgentSettingsPage final : public QWidget {
public:
    struct Handlers {
        std::function<void()> appeared;  // re-inspect every agent
        std::function<void(const AgentRowCommand&)> rowCommand;
        // After the device-code dialog, or at once for any other option.
        std::function<void(const std::string& agentID, const std::string& optionID)> startLogin;
        // After the sign-out confirmation.
        std::function<void(const std::string& agentID)> logout;
        std::function<void(bool)> setAllowObservedContent;
        std::function<void(bool)> setRuntimeEnabled;
        // "立即生成一条记忆"; `done` is told what it came to.
        std::function<void(ManualSummaryDone done)> summarize;
        std::function<void()> useLocalAgent;
        // The settings the sign-out confirmation names its agent from.
        std::function<AgentBindingSettings()> settings;
    };

    explicit AgentSettingsPage(Handlers handlers, QWidget* parent = nullptr);
    void setContent(const AgentPageContent& content);
    const AgentPageContent& content() const { return content_; }
    // The row views in list order (tests).
    const std::vector<AgentConnectionRowView*>& rowViews() const { return rows_; }
    // The sign-out confirmation while it is open (tests answer it).
    kit::AmbrelConfirmationDialog* logoutConfirmation() const { return logoutConfirmation_; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void onRowCommand(const AgentRowCommand& command);
    void beginLogin(const std::string& agentID, const AgentLoginOption& option);
    void confirmLogout(const std::string& agentID);
    void showSummaryResult(const ManualSummaryOutcome& outcome);

    Handlers handlers_;
    AgentPageContent content_;
    bool hasContent_ = false;
    QScrollArea* scroll_;
    kit::AmbrelSettingsSection* cloudSection_;
    QVBoxLayout* rowList_;
    std::vector<AgentConnectionRowView*> rows_;
    std::vector<QWidget*> dividers_;
    QLabel* footerIcon_;
    QLabel* footer_;
    kit::AmbrelSwitchRow* sharing_;
    kit::AmbrelSwitchRow* runtime_;
    kit::AmbrelActionButton* summarize_;
    QLabel* summarizeResult_;
    QPointer<kit::AmbrelConfirmationDialog> logoutConfirmation_;
};

}  // namespace quenby::app

#pragma once

// The cloud account pane: where model calls run, the phone sign-in and the
// account, the content consent with the connection check (and the journal
// reset while its key is lost), and, while signed in, the membership and
// account management panes; then the development section. The controller's
// message and progress show in the section whose button was pressed, beside
// it, and are scrolled into view. It draws the pane model's presentation and
// hands every typed character and click to the pane model; it keeps no cloud
// state. The main window's account page and the setup sheet's cloud face show it.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

#include "QuenbyApp/cloud/CloudAccountPaneModel.h"
#include "QuenbyApp/window/views/CloudPaneBinding.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace quenby::app {

class CloudAccountManagementPane;
class CloudMembershipPane;

namespace kit {
class AmbrelActionButton;
class AmbrelBusyIndicator;
class AmbrelSegmentedControl;
class AmbrelSettingsSection;
}  // namespace kit

class CloudAccountPane final : public QWidget {
public:
    // Opens an address the panes offer (already a safe https link).
    using OpenLink = std::function<void(const std::string&)>;

    // `controller` outlives the pane.
    CloudAccountPane(CloudAccountController& controller, OpenLink openLink, QWidget* parent = nullptr);
    ~CloudAccountPane() override;

    CloudAccountPaneModel& model() { return model_; }
    const CloudAccountPanePresentation& shown() const { return shown_; }
    CloudMembershipPane* membership() const { return membership_; }
    CloudAccountManagementPane* management() const { return management_; }

    // Draws the pane model as it is now.
    void refresh();
    // The line that shows the controller's message and progress in `area`.
    QWidget* feedback(CloudAccountPaneArea area) const;

private:
    // The message and progress line of one section.
    struct Feedback {
        QWidget* line = nullptr;
        kit::AmbrelBusyIndicator* progress = nullptr;
        QWidget* message = nullptr;
        QLabel* text = nullptr;
    };
    Feedback buildFeedback(CloudAccountPaneArea area, QWidget* parent);
    void showFeedback(const CloudAccountPanePresentation& p);

    void buildModeSection();
    void buildAccountSection();
    void buildConsentSection();
    void buildDevelopmentSection();
    void confirmJournalReset();

    CloudAccountPaneModel model_;
    CloudPaneBinding binding_;
    OpenLink openLink_;
    CloudAccountPanePresentation shown_;
    // By CloudAccountPaneArea: mode, account, consent, development.
    Feedback feedback_[4];

    kit::AmbrelSegmentedControl* mode_;
    QWidget* cloudUnconfigured_;
    // Account.
    QWidget* signedIn_;
    QLabel* accountLabel_;
    kit::AmbrelActionButton* refreshStatus_;
    QLabel* units_;
    QWidget* signedOut_;
    QLineEdit* phone_;
    QLineEdit* code_;
    kit::AmbrelActionButton* codeButton_;
    kit::AmbrelActionButton* login_;
    QWidget* notConfigured_;
    kit::AmbrelActionButton* reload_;
    // Consent.
    kit::AmbrelSettingsSection* consent_;
    QWidget* noCapabilities_;
    kit::AmbrelActionButton* refreshService_;
    QWidget* capabilities_;
    QLabel* recipient_;
    QLabel* scope_;
    QLabel* privacyVersion_;
    QWidget* developmentNote_;
    QWidget* granted_;
    kit::AmbrelActionButton* verify_;
    QLabel* verifiedLine_;
    QWidget* awaiting_;
    QCheckBox* reviewed_;
    kit::AmbrelActionButton* grant_;
    QWidget* paused_;
    QLabel* pending_;
    QWidget* journalReset_;
    kit::AmbrelActionButton* journalResetButton_;
    // Below the sections.
    QWidget* commerceHost_;
    CloudMembershipPane* membership_ = nullptr;
    CloudAccountManagementPane* management_ = nullptr;
    kit::AmbrelSettingsSection* development_ = nullptr;
    QLineEdit* endpoint_ = nullptr;
    kit::AmbrelActionButton* connect_ = nullptr;
};

}  // namespace quenby::app

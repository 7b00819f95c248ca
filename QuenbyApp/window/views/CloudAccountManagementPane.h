#pragma once

// The account management section: the devices with "撤销访问" and its
// confirmation, the folded security verification and phone change (two steps,
// each a number, a masked code, the countdown button and the verify button),
// and the account deletion behind its 520-wide sheet with the typed word. It
// draws the management pane model's presentation and forwards every action;
// each action's answer shows beside its buttons (under the devices, under
// either verification step, under the deletion button).

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <vector>

#include "QuenbyApp/cloud/CloudAccountManagementPaneModel.h"
#include "QuenbyApp/window/views/CloudPaneBinding.h"

class QLabel;
class QLineEdit;

namespace quenby::app {

namespace kit {
class AmbrelActionButton;
class AmbrelConfirmationDialog;
}  // namespace kit

// The deletion sheet: what deletion does, the typed word and the two buttons.
class CloudAccountDeletionSheet final : public QDialog {
public:
    static constexpr int kWidth = 520;

    CloudAccountDeletionSheet(CloudAccountManagementPaneModel& model, QWidget* parent);
    void set(const std::string& confirmation, bool confirmEnabled);
    QLineEdit* confirmationField() const { return confirmation_; }

    void done(int result) override;

private:
    CloudAccountManagementPaneModel& model_;
    QLineEdit* confirmation_;
    kit::AmbrelActionButton* confirm_;
};

class CloudAccountManagementPane final : public QWidget {
public:
    // `controller` outlives the pane.
    explicit CloudAccountManagementPane(CloudCommerceController& controller, QWidget* parent = nullptr);
    ~CloudAccountManagementPane() override;

    CloudAccountManagementPaneModel& model() { return model_; }
    const CloudAccountManagementPresentation& shown() const { return shown_; }
    kit::AmbrelConfirmationDialog* revokeConfirmation() const;
    CloudAccountDeletionSheet* deletionSheet() const { return deletion_; }

    void refresh();

private:
    struct StepWidgets {
        QLabel* headline;
        QLineEdit* phone;
        QLineEdit* code;
        kit::AmbrelActionButton* codeButton;
        kit::AmbrelActionButton* verify;
        QLabel* message;  // the step's answer
        QWidget* note;    // the bound number's step only: the re-authentication holds
    };
    StepWidgets buildStep(CloudSecurityPurpose purpose, QWidget* parent);
    void showStep(const StepWidgets& widgets, const CloudVerificationStep& step, const std::string& phone,
                  const std::string& code, const std::optional<CloudCommerceMessage>& message);
    void showDevices(const std::vector<CloudDeviceRow>& rows);

    CloudAccountManagementPaneModel model_;
    CloudPaneBinding binding_;
    CloudAccountManagementPresentation shown_;
    bool drawn_ = false;

    QWidget* devicesHost_;
    std::vector<QWidget*> deviceRows_;
    QLabel* devicesMessage_;
    kit::AmbrelActionButton* disclosure_;
    QWidget* security_;
    StepWidgets current_;
    StepWidgets change_;
    kit::AmbrelActionButton* delete_;
    QLabel* deletionMessage_;
    QPointer<kit::AmbrelConfirmationDialog> confirmation_;
    QPointer<CloudAccountDeletionSheet> deletion_;
};

}  // namespace quenby::app

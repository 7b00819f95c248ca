#pragma once

// The account management section: the devices with "撤销访问" and its
// confirmation, the folded security verification and phone change (two steps,
// each a number, a masked code, the countdown button and the verify button),
// and the account deletion behind its 520-wide sheet with the typed word. It
// draws the management pane model's presentation and forwards every action;
// outcomes show as the commerce controller's message in the membership pane.

#include <QDialog>
#include <QWidget>

#include <cstdint>
#include <vector>

#include "QuenbyApp/cloud/CloudAccountManagementPaneModel.h"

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
    kit::AmbrelConfirmationDialog* revokeConfirmation() const { return confirmation_; }
    CloudAccountDeletionSheet* deletionSheet() const { return deletion_; }

    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct StepWidgets {
        QLabel* headline;
        QLineEdit* phone;
        QLineEdit* code;
        kit::AmbrelActionButton* codeButton;
        kit::AmbrelActionButton* verify;
    };
    StepWidgets buildStep(CloudSecurityPurpose purpose, QWidget* parent);
    void showStep(const StepWidgets& widgets, const CloudVerificationStep& step, const std::string& phone,
                  const std::string& code);
    void showDevices(const std::vector<CloudDeviceRow>& rows);

    CloudAccountManagementPaneModel model_;
    uint64_t observer_ = 0;
    CloudAccountManagementPresentation shown_;
    bool drawn_ = false;

    QWidget* devicesHost_;
    std::vector<QWidget*> deviceRows_;
    kit::AmbrelActionButton* disclosure_;
    QWidget* security_;
    StepWidgets current_;
    StepWidgets change_;
    kit::AmbrelActionButton* delete_;
    kit::AmbrelConfirmationDialog* confirmation_ = nullptr;
    CloudAccountDeletionSheet* deletion_ = nullptr;
};

}  // namespace quenby::app

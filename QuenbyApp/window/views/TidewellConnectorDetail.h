#pragma once

// The suite connector's sheet, 650 × 680 over the main window: the setup
// (App ID, App Secret, what to read, the application's required
// configuration, the browser authorisation) while no account is connected or
// while re-authorising, else the management (the account, the sync scope, the
// synced content and the disconnection). It owns only the draft; every change
// goes through the source's actions. The App Secret is a password field,
// emptied after it is handed over, on returning to the management, when the
// account changes and whenever the sheet closes or hides.

#include <QDialog>

#include <cstdint>
#include <memory>
#include <vector>

#include "QuenbyApp/connectors/TidewellConnectorDetailModel.h"

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace quenby::app {

class LocalTimeText;

namespace kit {
class AmbrelActionButton;
class AmbrelBusyIndicator;
class AmbrelSwitch;
}  // namespace kit

class TidewellConnectorDetail final : public QDialog {
public:
    static constexpr int kWidth = 650;
    static constexpr int kHeight = 680;

    TidewellConnectorDetail(ConnectorViewSource& source, QWidget* parent = nullptr);
    ~TidewellConnectorDetail() override;

    const TidewellConnectorDetailModel& model() const { return model_; }
    const TidewellDetailContent& content() const { return content_; }
    QLineEdit* secretField() const { return secret_; }
    QLineEdit* appIDField() const { return appID_; }

    // Redraws from the source and the draft.
    void refresh();

    void done(int result) override;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void sourceChanged();
    void authorize();
    void confirmDisconnect();
    void showCalendars(const std::vector<CalendarSwitchRow>& rows);
    void showRecords(const std::vector<RecordRow>& rows);

    ConnectorViewSource& source_;
    uint64_t observer_ = 0;
    TidewellConnectorDetailModel model_;
    TidewellDetailContent content_;
    std::unique_ptr<LocalTimeText> time_;

    QLabel* statusTitle_;
    QWidget* statusMessage_;
    QLabel* statusMessageText_;
    // Setup.
    QWidget* setup_;
    QWidget* fields_;
    QLineEdit* appID_;
    QLineEdit* secret_;
    kit::AmbrelSwitch* readCalendars_;
    kit::AmbrelSwitch* readTasks_;
    kit::AmbrelActionButton* disclosure_;
    QWidget* requirements_;
    QLabel* scopeLines_;
    QWidget* progressRow_;
    QLabel* operationText_;
    QWidget* actionRow_;
    kit::AmbrelActionButton* backToManagement_;
    kit::AmbrelActionButton* authorize_;
    kit::AmbrelActionButton* retryCleanup_;
    // Management.
    QWidget* management_;
    QLabel* accountName_;
    kit::AmbrelActionButton* reauthorize_;
    QWidget* editor_;
    QWidget* calendarAccess_;
    QLabel* noCalendars_;
    QWidget* calendarsHost_;
    std::vector<QWidget*> calendarRows_;
    std::vector<CalendarSwitchRow> shownCalendars_;
    QLabel* noCalendarAccess_;
    kit::AmbrelSwitch* tasks_;
    QLabel* agentLabel_;
    kit::AmbrelSwitch* agent_;
    QLabel* explanation_;
    kit::AmbrelActionButton* save_;
    kit::AmbrelBusyIndicator* previewSpinner_;
    kit::AmbrelActionButton* refresh_;
    QLabel* previewEmpty_;
    QLabel* fetchedLine_;
    QLabel* summary_;
    QWidget* recordsHost_;
    std::vector<QWidget*> recordCards_;
    std::vector<RecordRow> shownRecords_;
};

}  // namespace quenby::app

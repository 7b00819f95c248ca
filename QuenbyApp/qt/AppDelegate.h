#pragma once

// The application's delegate: puts the tray item up, shows the main window
// shortly after launch and whenever a later launch asks for it, carries out
// the status menu's actions, and runs the first phase of quitting (the model's
// preparation is the second). The quit command, SIGTERM, SIGINT, SIGHUP and
// the end of the desktop session all go through requestQuit().

#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "QuenbyApp/shell/StatusMenuRows.h"

namespace quenby::app {

class AmbrelTrayIcon;
class AppModel;

// A question the delegate puts to the user in a modal alert.
struct AppAlert {
    QString title;
    QString informativeText;
    QStringList buttons;  // the first one is the default
    bool warning = false;
};

class AppDelegate final : public QObject {
    Q_OBJECT
public:
    // Shows an alert modally and answers the index of the button pressed (-1
    // when it was closed otherwise).
    using AlertPresenter = std::function<int(const AppAlert&)>;

    static constexpr int kPresentDelayMs = 100;
    // The installation warning comes after the main window, so it sits in front of it.
    static constexpr int kInstallationWarningDelayMs = 450;
    // How long a quit from outside (SIGTERM, session end) waits for the model.
    static constexpr int kExternalQuitDeadlineMs = 10'000;

    explicit AppDelegate(AppModel& model, QObject* parent = nullptr);
    ~AppDelegate() override;

    // Shows the main window 0.1 s from now.
    void requestProductCenter();
    // Installs the SIGTERM, SIGINT and SIGHUP handler that quits through
    // requestQuit(true).
    void installTerminationSignalHandler();
    // The tray item, once launching has finished; null before.
    AmbrelTrayIcon* trayIcon() const { return tray_.get(); }
    // Carries out one status menu action on the model, the presenter or the quit.
    void performStatusMenuAction(StatusMenuAction action);
    // Quits once no modal dialog is open, checking every 0.1 s; after
    // `remainingAttempts` checks it quits all the same (the first phase closes
    // what is still open).
    void terminateWhenSheetsClose(int remainingAttempts);
    // Once per launch of an uninstalled copy, 0.45 s from now: offers to
    // install and reopen, or to quit.
    void presentInstallationWarningIfNeeded();
    // Tests answer the alerts and see the quit instead of a person and the event loop.
    void setAlertPresenter(AlertPresenter presenter) { alertPresenter_ = std::move(presenter); }
    void setQuitter(std::function<void()> quitter) { quitter_ = std::move(quitter); }

public slots:
    void applicationDidFinishLaunching();
    // The quit command. `external`: the agent job in flight is stopped, a
    // refusal is not shown, and the quit proceeds anyway once the deadline
    // (armed by the first external request) has passed.
    void requestQuit(bool external = false);

private:
    void finishQuit();
    int presentAlert(const AppAlert& alert);
    // The alert after a failed installation; its first button opens the applications folder.
    void presentInstallationFailure();
    AppModel& model_;
    bool isResolvingTermination_ = false;
    bool hasPreparedForTermination_ = false;
    bool deadlineArmed_ = false;
    std::unique_ptr<QSocketNotifier> signalNotifier_;
    std::unique_ptr<AmbrelTrayIcon> tray_;
    AlertPresenter alertPresenter_;
    std::function<void()> quitter_;
};

}  // namespace quenby::app

#include "QuenbyApp/qt/AppDelegate.h"

#include <QApplication>
#include <QDesktopServices>
#include <QPushButton>
#include <QUrl>
#include <QMessageBox>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "QuenbyApp/qt/AmbrelTrayIcon.h"
#include "QuenbyApp/qt/MainWindow.h"
#include "QuenbyApp/common/AmbrelLog.h"
#include "QuenbyApp/shell/AmbrelRuntimeEnvironment.h"
#include "QuenbyApp/shell/AppModel.h"

namespace quenby::app {

namespace {
int gSignalPipe[2] = {-1, -1};

// Async-signal-safe: one byte to the socket the event loop watches. The
// interrupted code must find errno as it left it.
void onTerminationSignal(int) {
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(gSignalPipe[1], &byte, 1);
    errno = savedErrno;
}
}  // namespace

AppDelegate::AppDelegate(AppModel& model, QObject* parent) : QObject(parent), model_(model) {
    model_.setTerminationRequester([this](int remainingAttempts) { terminateWhenSheetsClose(remainingAttempts); });
    model_.setInstallationFailurePresenter([this] { presentInstallationFailure(); });
}

AppDelegate::~AppDelegate() {
    model_.setTerminationRequester({});
    model_.setInstallationFailurePresenter({});
}

void AppDelegate::terminateWhenSheetsClose(int remainingAttempts) {
    bool sheetOpen = false;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && (widget->isModal() || widget->windowModality() != Qt::NonModal)) sheetOpen = true;
    if (!sheetOpen || remainingAttempts < 1) {
        requestQuit();
        return;
    }
    QTimer::singleShot(100, this, [this, remainingAttempts] { terminateWhenSheetsClose(remainingAttempts - 1); });
}

void AppDelegate::installTerminationSignalHandler() {
    // Non-blocking: a burst of signals never blocks the handler, and one read
    // drains what came.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gSignalPipe) != 0) return;
    signalNotifier_ = std::make_unique<QSocketNotifier>(gSignalPipe[0], QSocketNotifier::Read);
    connect(signalNotifier_.get(), &QSocketNotifier::activated, this, [this] {
        char bytes[64];
        while (::read(gSignalPipe[0], bytes, sizeof bytes) > 0) {
        }
        AmbrelLog::lifecycle().notice("Termination requested by signal");
        requestQuit(true);
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

void AppDelegate::applicationDidFinishLaunching() {
    AmbrelLog::lifecycle().notice("Ambrel launched");
    // Without a notification area the item stays hidden; a second launch still
    // shows the main window, so the application remains reachable.
    tray_ = std::make_unique<AmbrelTrayIcon>(model_);
    connect(tray_.get(), &AmbrelTrayIcon::actionRequested, this, &AppDelegate::performStatusMenuAction);
    tray_->show();
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        AmbrelLog::lifecycle().notice("No notification area: the tray item stays hidden");
    requestProductCenter();
    presentInstallationWarningIfNeeded();
}

void AppDelegate::presentInstallationWarningIfNeeded() {
    const AmbrelRuntimeEnvironment* environment = model_.runtimeEnvironment();
    if (!environment) return;
    // Decided now: a copy moved meanwhile still gets the text of its launch place.
    const std::optional<std::string> text = environment->installationMessage();
    if (!text) return;
    QTimer::singleShot(kInstallationWarningDelayMs, this, [this, text = QString::fromStdString(*text)] {
        const int answer = presentAlert({"安装Ambrel", text, {"安装并重新打开", "退出"}, true});
        if (answer == 0)
            model_.installAndRelaunch();
        else
            requestQuit();
        // After the answer took effect: a copy installing or quitting has no update to look for.
        model_.installationAlertClosed();
    });
}

int AppDelegate::presentAlert(const AppAlert& alert) {
    if (alertPresenter_) return alertPresenter_(alert);
    QMessageBox box;
    if (alert.warning) box.setIcon(QMessageBox::Warning);
    box.setTextFormat(Qt::PlainText);
    box.setText(alert.title);
    if (!alert.informativeText.isEmpty()) box.setInformativeText(alert.informativeText);
    std::vector<QAbstractButton*> buttons;
    for (int i = 0; i < alert.buttons.size(); ++i)
        buttons.push_back(box.addButton(alert.buttons[i], i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
    if (!buttons.empty()) box.setDefaultButton(static_cast<QPushButton*>(buttons.front()));
    box.exec();
    const auto pressed = std::find(buttons.begin(), buttons.end(), box.clickedButton());
    return pressed == buttons.end() ? -1 : static_cast<int>(pressed - buttons.begin());
}

void AppDelegate::presentInstallationFailure() {
    const int answer = presentAlert({"自动安装没有完成", "请把“Ambrel”拖到“~/.local/opt”文件夹，然后从那里重新打开。",
                                     {"打开“~/.local/opt”文件夹", "稍后"}, true});
    if (answer != 0) return;
    // The file manager shows the applications folder, or the nearest one that exists.
    const AmbrelRuntimeEnvironment* environment = model_.runtimeEnvironment();
    if (!environment) return;
    std::filesystem::path folder = environment->applicationsFolder();
    std::error_code error;
    while (!std::filesystem::is_directory(folder, error) && folder.has_relative_path()) folder = folder.parent_path();
    model_.revealFolder("openApplicationsFolder", folder);
}

void AppDelegate::performStatusMenuAction(StatusMenuAction action) {
    switch (action) {
        case StatusMenuAction::presentMainWindow: WindowPresenter::present(model_); return;
        case StatusMenuAction::toggleAmbrelVisible: model_.setAmbrelVisible(!model_.isAmbrelVisible()); return;
        case StatusMenuAction::toggleRuntime: model_.setRuntimeEnabled(!model_.runtimeEnabled()); return;
        case StatusMenuAction::quit: requestQuit(); return;
        case StatusMenuAction::installAndRelaunch: model_.installAndRelaunch(); return;
        case StatusMenuAction::requestAccessibilityPermission: model_.requestAccessibilityPermission(); return;
        case StatusMenuAction::relaunchApplication: model_.relaunchApplication(); return;
        case StatusMenuAction::installOrCheckUpdate: model_.installOrCheckForUpdates(); return;
        case StatusMenuAction::checkForUpdates: model_.checkForUpdates(); return;
    }
}

void AppDelegate::requestProductCenter() {
    QTimer::singleShot(kPresentDelayMs, this, [this] { WindowPresenter::present(model_); });
}

void AppDelegate::requestQuit(bool external) {
    if (hasPreparedForTermination_) {
        finishQuit();
        return;
    }
    if (isResolvingTermination_) return;
    isResolvingTermination_ = true;
    // Modal dialogs end before the model prepares.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isModal() && widget->isVisible()) widget->close();
    // A quit from outside cannot wait for an agent job: the job is stopped
    // (its agent process ends) so the model can prepare within the deadline.
    if (external) model_.stopAgentJobs();
    if (external && !deadlineArmed_) {
        deadlineArmed_ = true;
        QTimer::singleShot(kExternalQuitDeadlineMs, this, [this] {
            AmbrelLog::lifecycle().error("Quit preparation passed its deadline");
            finishQuit();
        });
    }
    // The model may answer after the delegate has gone (its jobs end last).
    model_.prepareForTermination([this, guard = QPointer<AppDelegate>(this), external](bool prepared) {
        if (!guard) return;
        isResolvingTermination_ = false;
        if (prepared) {
            hasPreparedForTermination_ = true;
            finishQuit();
            return;
        }
        if (external) {
            // Try again shortly; the deadline ends it at the latest.
            QTimer::singleShot(500, this, [this] { requestQuit(true); });
            return;
        }
        presentAlert({"暂时无法退出Ambrel", QString::fromStdString(model_.updateMessage().value_or("请稍后再试。")),
                      {"继续使用"}, false});
    });
}

void AppDelegate::finishQuit() {
    if (quitter_) quitter_();
    else QCoreApplication::quit();
}

}  // namespace quenby::app

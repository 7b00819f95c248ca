#include "QuenbyApp/qt/AppDelegate.h"

#include <QApplication>
#include <QDesktopServices>
#include <QPushButton>
#include <QUrl>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <filesystem>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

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
        QMessageBox box;
        box.setIcon(QMessageBox::Warning);
        box.setTextFormat(Qt::PlainText);
        box.setText("安装Ambrel");
        box.setInformativeText(text);
        QPushButton* install = box.addButton("安装并重新打开", QMessageBox::AcceptRole);
        box.addButton("退出", QMessageBox::RejectRole);
        box.setDefaultButton(install);
        box.exec();
        if (box.clickedButton() == install)
            model_.installAndRelaunch();
        else
            requestQuit();
    });
}

void AppDelegate::presentInstallationFailure() {
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    box.setTextFormat(Qt::PlainText);
    box.setText("自动安装没有完成");
    box.setInformativeText("请把“Ambrel”拖到“~/.local/opt”文件夹，然后从那里重新打开。");
    QPushButton* open = box.addButton("打开“~/.local/opt”文件夹", QMessageBox::AcceptRole);
    box.addButton("稍后", QMessageBox::RejectRole);
    box.setDefaultButton(open);
    box.exec();
    if (box.clickedButton() != open) return;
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
        // Its rows are not shown until the updater exists.
        case StatusMenuAction::installOrCheckUpdate:
        case StatusMenuAction::checkForUpdates: return;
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
    model_.prepareForTermination([this, external](bool prepared) {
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
        QMessageBox box;
        box.setText("暂时无法退出Ambrel");
        box.setInformativeText(QString::fromStdString(model_.updateMessage().value_or("请稍后再试。")));
        box.setTextFormat(Qt::PlainText);
        box.addButton("继续使用", QMessageBox::AcceptRole);
        box.exec();
    });
}

void AppDelegate::finishQuit() { QCoreApplication::quit(); }

}  // namespace quenby::app

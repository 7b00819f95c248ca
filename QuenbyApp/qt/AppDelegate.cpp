#include "QuenbyApp/qt/AppDelegate.h"

#include <QApplication>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "QuenbyApp/qt/AmbrelTrayIcon.h"
#include "QuenbyApp/qt/MainWindow.h"
#include "QuenbyApp/common/AmbrelLog.h"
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
}

AppDelegate::~AppDelegate() { model_.setTerminationRequester({}); }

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

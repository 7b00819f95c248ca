// Ambrel's entry point: the single-instance lock first, then the shared model
// in its fixed order, then the event loop.

#include <QApplication>
#include <QGuiApplication>
#include <QSessionManager>
#include <QTimer>

#include <memory>
#include <thread>

#include "QuenbyApp/qt/AppDelegate.h"
#include "QuenbyApp/qt/DesktopFallbacks.h"
#include "QuenbyApp/qt/MainWindow.h"
#include "QuenbyApp/qt/QtMainScheduler.h"
#include "QuenbyApp/qt/SingleInstance.h"
#include "QuenbyApp/shell/AmbrelLog.h"
#include "QuenbyApp/shell/AppModel.h"
#include "QuenbyCore/memory/MemoryStore.h"
#include "QuenbyPlatform/LinuxDesktopSession.h"
#include "QuenbyPlatform/X11Displays.h"
#include "QuenbyPlatform/X11Workspace.h"

using namespace quenby;
using namespace quenby::app;
using namespace quenby::platform;

int main(int argc, char** argv) {
    // The lock comes before anything else is built, so a second copy never
    // opens the stores.
    SingleInstance instance;
    QApplication application(argc, argv);
    QApplication::setApplicationName("Ambrel");
    QApplication::setDesktopFileName("com.quenby.app");
    QApplication::setQuitOnLastWindowClosed(false);
    if (!instance.isPrimary()) {
        instance.notifyPrimary();
        return 0;
    }

    // The shared context, built once.
    QtMainScheduler main;
    ThreadScheduler writer;
    std::unique_ptr<Workspace> workspace = X11Workspace::create();
    if (!workspace) workspace = std::make_unique<NoDesktopWorkspace>();
    LinuxDesktopSession desktop(X11Displays::open());
    AutomaticWorkAvailability availability(desktop, *workspace, main);
    AmbrelRuntime runtime(JsonFilePreferences::shared(), availability);
    CaptureUnavailable capture;
    AgentBindingSettingsStore agentSettingsStore;
    MemoryStore memoryStore;
    SystemAgentToolkit toolkit;
    AppModel model(AppModelDependencies{
        .capture = capture,
        .agentSettingsStore = agentSettingsStore,
        .runtime = runtime,
        .availability = availability,
        .defaults = JsonFilePreferences::shared(),
        .toolkit = toolkit,
        .accessibilityTrusted = [&capture] { return capture.isAccessibilityTrusted(); },
        .dataRoot = paths::dataRoot(),
        .main = main,
        .writer = writer,
        .spawn = [](std::function<void()> work) { std::thread(std::move(work)).detach(); },
    });

    AppDelegate delegate(model);
    delegate.installTerminationSignalHandler();
    instance.listen();
    QObject::connect(&instance, &SingleInstance::showRequested, &delegate, [&delegate] { delegate.requestProductCenter(); });
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, &delegate,
                     [&delegate](QSessionManager&) { delegate.requestQuit(true); });
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, &delegate, [&model](Qt::ApplicationState s) {
        if (s == Qt::ApplicationActive) model.recoverRuntimeAfterInterruption();
    });
    QTimer::singleShot(0, &delegate, &AppDelegate::applicationDidFinishLaunching);
    return application.exec();
}

// Ambrel's entry point: the single-instance lock first, then the shared model
// in its fixed order, then the event loop.

#include <QApplication>
#include <QGuiApplication>
#include <QSessionManager>
#include <QThreadPool>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>

#include <unistd.h>

#include "AmbrelKit/window/AmbrelDesktopAccessibility.h"
#include "AmbrelKit/window/AmbrelSurfaceHost.h"
#include "QuenbyApp/update/AmbrelApplicationUpdater.h"
#include "QuenbyApp/update/views/AmbrelUpdatePromptView.h"
#include "QuenbyApp/qt/AmbrelSurfaceBridge.h"
#include "QuenbyApp/qt/AmbrelWindowAppearance.h"
#include "QuenbyApp/qt/AppDelegate.h"
#include "QuenbyApp/qt/DesktopFallbacks.h"
#include "QuenbyApp/qt/DiagnosticSaveDialog.h"
#include "QuenbyApp/qt/DisplayLossExit.h"
#include "QuenbyApp/qt/FileManagerReveal.h"
#include "QuenbyApp/qt/InterfaceTranslations.h"
#include "QuenbyApp/qt/MainWindow.h"
#include "QuenbyApp/qt/QtMainScheduler.h"
#include "QuenbyApp/qt/SettledHeapRelease.h"
#include "QuenbyApp/qt/SingleInstance.h"
#include "QuenbyApp/window/kit/AmbrelSheetFit.h"
#include "QuenbyApp/common/AmbrelLog.h"
#include "QuenbyApp/shell/AmbrelRuntimeEnvironment.h"
#include "QuenbyApp/shell/ApplicationRelauncher.h"
#include "QuenbyApp/shell/AppAssembly.h"
#include "QuenbyApp/shell/AppModel.h"
#include "QuenbyApp/shell/CoordinatorCaptureControl.h"
#include "QuenbyApp/shell/MemoryEngineAdapter.h"
#include "QuenbyCore/capture/CaptureCoordinator.h"
#include "QuenbyCore/cloud/CloudAccountServices.h"
#include "QuenbyCore/cloud/CloudInstallationConfiguration.h"
#include "QuenbyCore/events/ObservationSettings.h"
#include "QuenbyCore/foundation/LocalTimeZone.h"
#include "QuenbyCore/events/ObservationSettingsStore.h"
#include "QuenbyCore/connectors/ConnectorContext.h"
#include "QuenbyCore/markers/WorkMarkerStore.h"
#include "QuenbyCore/memory/questions/HistoryQueryEngine.h"
#include "QuenbyCore/memory/questions/HistorySegmentStore.h"
#include "QuenbyCore/memory/store/MemoryStore.h"
#include "QuenbyCore/memory/worker/MemoryWorker.h"
#include "QuenbyCore/recommendations/WorkContextRestorer.h"
#include "QuenbyPlatform/capture/LinuxCaptureEnvironment.h"
#include "QuenbyPlatform/DesktopEntryCatalog.h"
#include "QuenbyPlatform/HostnameDeviceNameSource.h"
#include "QuenbyPlatform/InotifyFolderWatcher.h"
#include "QuenbyPlatform/X11ApplicationWindows.h"
#include "QuenbyPlatform/X11DesktopActivityProbe.h"
#include "QuenbyPlatform/LinuxDesktopSession.h"
#include "QuenbyPlatform/SecretServiceStore.h"
#include "QuenbyPlatform/X11Displays.h"
#include "QuenbyPlatform/TimedatedTimeZoneSource.h"
#include "QuenbyPlatform/XdgDesktopOpener.h"
#include "QuenbyPlatform/WorkMarkerHotKey.h"

using namespace quenby;
using namespace quenby::app;
using namespace quenby::platform;

namespace {
// How long a relaunched copy waits for the previous one's quit (its capture
// flush and children included) before it gives up.
constexpr std::chrono::seconds kRelaunchLockWait{30};
}  // namespace

int main(int argc, char** argv) {
    // The installer asks a copied program who it is before it replaces the
    // installed one: answered before anything else is started.
    if (argc == 2 && std::string_view(argv[1]) == "--print-bundle-id") {
        std::printf("%s\n", kQuenbyApplicationIdentifier);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // The lock comes before anything else is built, so a second copy never
    // opens the stores. A relaunched copy waits for the one it follows to end.
    std::optional<SingleInstance::Successor> successor;
    if (const auto previous = ApplicationRelauncher::previousProcess(argc, argv))
        successor = SingleInstance::Successor{*previous, kRelaunchLockWait};
    SingleInstance instance(std::nullopt, successor);
    // No copy can hold the lock or be asked to show itself: nothing would
    // start, so this one says why and fails.
    if (const auto& failure = instance.runtimeFolderFailure()) {
        AmbrelLog::lifecycle().startupFailure("No private runtime folder for the instance lock (" +
                                              privateValue(*failure) + "): Ambrel does not start");
        return 1;
    }
    // Every data root's cloud account takes this environment and the copy's
    // configured base address (a file of a few bytes, read once here).
    static SecretServiceStore cloudSecrets;
    // The computer's name a sign-in registers this device under.
    static platform::HostnameDeviceNameSource cloudDeviceName;
    CloudAccountServices::shared().configure(
        CloudAccountServices::processEnvironment(),
        CloudInstallationConfiguration::read(
            CloudInstallationConfiguration::fileOf(ApplicationRelauncher::currentProgram()))
            .cloudBaseURL,
        {.secrets = &cloudSecrets, .deviceName = &cloudDeviceName});
    // libatspi attaches the private connection it opens to each application to
    // GLib's default main context. With Qt's GLib event loop the main thread
    // would dispatch those connections while the accessibility thread calls
    // through them: libatspi is not thread-safe, and its state gets corrupted.
    // Qt's own event loop leaves that context to libatspi's calls alone. Not
    // passed on to the programs this one starts.
    const bool userChose = qEnvironmentVariableIsSet("QT_NO_GLIB");
    if (!userChose) qputenv("QT_NO_GLIB", "1");
    QApplication application(argc, argv);
    if (!userChose) qunsetenv("QT_NO_GLIB");
    QApplication::setApplicationName("Ambrel");
    QApplication::setDesktopFileName("com.quenby.app");
    QApplication::setQuitOnLastWindowClosed(false);
    // Qt's raster engine hands a fill of more than about a hundred spans to
    // the global thread pool and waits for it. For the small shapes painted
    // here (the orb, labels) waking a thread per piece costs more than the
    // fill, and the pool ends its threads 30 s after each burst of painting
    // and makes them again at the next. Nothing else of this program uses
    // that pool: one helper, kept.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    QThreadPool::globalInstance()->setExpiryTimeout(-1);
    if (!installInterfaceTranslations(application))
        AmbrelLog::lifecycle().notice("Qt's Chinese translations are not installed");
    if (!instance.isPrimary()) {
        instance.notifyPrimary();
        return 0;
    }

    // The shared context, built once. The desktop adapters come first: the
    // availability monitor and the capture coordinator both stand on them.
    QtMainScheduler main;
    // Every sheet and dialog fits the screen it opens on.
    kit::AmbrelSheetFit sheetFit;
    // The heap's free pages go back once start-up, a page or a closed window has settled.
    SettledHeapRelease heapRelease;
    // The desktop's look and motion settings, read off the main thread and
    // followed while the program runs: one source for the panel and the
    // application's own windows.
    ambrel::AmbrelDesktopAccessibility desktopSettings(main);
    AmbrelWindowAppearance windowAppearance(desktopSettings);
    // Capture needs an X server; without one (Wayland, no display) the
    // application still runs and capture stays unavailable.
    // Its own windows count as this application, whatever their window class:
    // the privacy rules leave it out, and capture never reads its own tree.
    LinuxCaptureEnvironment::Options desktopOptions;
    desktopOptions.ownApplication =
        X11Workspace::OwnApplication{static_cast<int32_t>(::getpid()), kQuenbyApplicationIdentifier, "Ambrel"};
    std::unique_ptr<LinuxCaptureEnvironment> desktopEnvironment =
        LinuxCaptureEnvironment::create(main, std::move(desktopOptions));
    std::unique_ptr<Workspace> noDesktopWorkspace;
    std::unique_ptr<LinuxDesktopSession> noDesktopSession;
    if (!desktopEnvironment) {
        noDesktopWorkspace = std::make_unique<NoDesktopWorkspace>();
        noDesktopSession = std::make_unique<LinuxDesktopSession>(X11Displays::open());
    }
    Workspace& workspace = desktopEnvironment ? desktopEnvironment->workspace() : *noDesktopWorkspace;
    DesktopSession& desktop =
        desktopEnvironment ? static_cast<DesktopSession&>(desktopEnvironment->desktopSession()) : *noDesktopSession;
    AutomaticWorkAvailability availability(desktop, workspace, main);
    AmbrelRuntime runtime(JsonFilePreferences::shared(), availability);

    // The model's stores, strictly in this order; the segment store has one
    // writer, the capture coordinator.
    std::unique_ptr<SegmentStore> segmentStore = makeHistorySegmentStore(std::nullopt, 600);
    ObservationSettingsStore observationSettingsStore;
    ObservationSettings initialSettings = ObservationSettings::safeDefault();
    std::unique_ptr<CaptureCoordinator> coordinator;
    std::unique_ptr<CaptureControl> capture;
    std::function<bool()> accessibilityTrusted;
    std::function<bool()> requestAccessibility;
    if (desktopEnvironment) {
        requestAccessibility = [accessibility = &desktopEnvironment->accessibility()] {
            return accessibility->isProcessTrusted(true);
        };
        coordinator = std::make_unique<CaptureCoordinator>(
            *segmentStore, observationSettingsStore, initialSettings,
            // The usage tick asks every second: the published answer, which every
            // session report and activation renews, costs no X11 round trip.
            desktopEnvironment->coordinatorEnvironment(
                [&availability] { return availability.lastPublishedAvailability(); }));
        auto control =
            std::make_unique<CoordinatorCaptureControl>(*coordinator, desktopEnvironment->accessibility(), main);
        accessibilityTrusted = [control = control.get()] { return control->isAccessibilityTrusted(); };
        capture = std::move(control);
    } else {
        AmbrelLog::capture().notice("No X server: capture is unavailable");
        auto unavailable = std::make_unique<CaptureUnavailable>();
        accessibilityTrusted = [unavailable = unavailable.get()] { return unavailable->isAccessibilityTrusted(); };
        capture = std::move(unavailable);
    }
    // The X server's loss ends the program from here on, its history flushed.
    DisplayLossExit displayLoss([coordinator = coordinator.get()] {
        if (coordinator) coordinator->stopAndFlush();
    });
    AgentBindingSettingsStore agentSettingsStore;
    MemoryStore memoryStore;
    SystemAgentToolkit toolkit;
    // The data root's cloud account: in local mode model work runs on the
    // selected agent, in cloud mode as cloud model jobs. The worker and the
    // question engine read what capture writes (no fixed provider).
    const std::shared_ptr<CloudAccountService> cloudService = CloudAccountServices::shared().service(paths::dataRoot());
    // The user's markers: memories of a marked window quote them, and a marker
    // added after its window's memory makes that memory stale.
    auto workMarkers = std::make_shared<markers::WorkMarkerStore>(paths::dataRoot() / "work-markers");
    MemoryWorker memoryWorker(*segmentStore, agentSettingsStore, memoryStore, nullptr, cloudService, workMarkers);
    HistoryQueryEngine historyQueryEngine(*segmentStore, memoryStore, nullptr, cloudService);
    MemoryEngineAdapter memoryEngine(memoryWorker, memoryStore, historyQueryEngine, agentSettingsStore, runtime);
    // The installed desktop entries, read on the context restorer's worker when
    // first needed and again after the application folders changed.
    auto desktopEntries = std::make_shared<DesktopEntryCatalog>(main);
    // Sign-in and installation scripts run in the user's terminal.
    XdgDesktopOpener desktopOpener(desktopEntries);
    SystemAgentTerminalFlows terminalFlows(desktopOpener);
    // Local-day rules (the 04:00 workday, usage days, holidays) follow the
    // system's zone while the program runs, not the one it started in.
    LocalTimeZone::follow(LocalTimeZone::systemIdentifier());
    TimedatedTimeZoneSource timeZoneSource;
    timeZoneSource.start([](const std::string& zone) {
        if (LocalTimeZone::follow(zone)) NotificationCenter::shared().post(LocalTimeZone::didChange);
    });
    // The work items' files in the data root's standard folder.
    ActiveWorkStore activeWorkStore;
    // Where this copy runs from, read once: it decides whether to offer the installation.
    const AmbrelRuntimeEnvironment runtimeEnvironment = AmbrelRuntimeEnvironment::current();
    // The work-marker hot key: a grab on the X root window of its own connection.
    platform::WorkMarkerHotKey markerHotKey(main);
    auto captureWorkMarker = [coordinator = coordinator.get()](Timestamp at, markers::WorkMarkerStore& store,
                                                               CaptureMarkerRecorder::Completion done) {
        if (!coordinator) return done(CaptureMarkerRecorder::error(markers::WorkMarkerError::Code::unavailable));
        coordinator->captureWorkMarker(at, store, std::move(done));
    };
    // The floating panel: its host is the application's only handle on it, and
    // the panel model it owns keeps its own store instances over the same files.
    // The session monitor samples the desktop through a probe with a thread
    // of its own, so the panel never asks the X server on the main thread.
    X11DesktopActivityProbe activityProbe(workspace);
    // The panel's background failures go to the runtime issue log once the model exists.
    AppModel* issueLog = nullptr;
    // A card's work context opens in the user's own applications, from the
    // restorer's worker; its window list is made there when first needed.
    WorkContextRestorer contextRestorer(
        desktopOpener,
        [&desktopEntries]() -> std::unique_ptr<ApplicationWindows> {
            return X11ApplicationWindows::create(*desktopEntries);
        },
        main);
    // The panel, the recommendation page and the review's detail return to a
    // work context through that one restorer.
    const WorkContextRestoration restoreContext = [&contextRestorer](const WorkContextTarget& target,
                                                                     WorkContextRestorer::Completion done) {
        contextRestorer.restore(target, std::move(done));
    };
    // The connector state as the model's connector controller last read or
    // wrote it: the panel's delivery gate answers from it on the main thread
    // without reading the file.
    auto connectorState = std::make_shared<ConnectorPublishedState>(paths::dataRoot() / "connectors");
    // The panel's quit goes through the delegate's guarded quit, made below.
    AppDelegate* quitDelegate = nullptr;
    ambrel::AmbrelSurfaceHost surfaceHost(ambrel::AmbrelSurfaceHostServices{
        .main = main,
        .runtime = runtime,
        .preferences = JsonFilePreferences::shared(),
        .cloud = cloudService,
        .activityProbe = &activityProbe,
        .isDesktopAvailable = [&availability] { return availability.lastPublishedAvailability(); },
        .connectorContextIsCurrent = connectorDeliveryGate(connectorState),
        .memoryWatcherFactory = InotifyFolderWatcher::factory(main),
        .onBackgroundFailure =
            [&issueLog](const std::string& area, const std::string& description) {
                AmbrelLog::lifecycle().error("Panel " + area + " failed: " + privateValue(description));
                if (issueLog)
                    issueLog->recordDiagnosticIssue("panel", "浮窗后台任务失败：" + area, description,
                                                    AmbrelDiagnosticIssue::Impact::background);
            },
        .desktopSettings = &desktopSettings,
        .requestQuit =
            [&quitDelegate] {
                if (quitDelegate) quitDelegate->requestQuit();
            },
        .restoreContext = restoreContext,
    });
    AmbrelSurfaceBridge surface(surfaceHost);
    // The recommendation page reopens a card's place through the same restorer.
    WindowPresenter::setContextRestoration(restoreContext);
    // The settings writer comes after everything its writes use, so it has
    // ended (its write in flight done) before any of them goes.
    ThreadScheduler writer;
    const std::unique_ptr<AppModel> assembled = AppAssembly::assemble(AppModelDependencies{
        .capture = *capture,
        .agentSettingsStore = agentSettingsStore,
        .runtime = runtime,
        .availability = availability,
        .defaults = JsonFilePreferences::shared(),
        .toolkit = toolkit,
        .accessibilityTrusted = accessibilityTrusted,
        .dataRoot = paths::dataRoot(),
        .main = main,
        .writer = writer,
        .memory = &memoryEngine,
        .cloudService = cloudService,
        .terminalFlows = &terminalFlows,
        .requestAccessibility = requestAccessibility,
        .runtimeEnvironment = &runtimeEnvironment,
        .activeWorkStore = &activeWorkStore,
        .usageStore = coordinator ? &coordinator->usageStore() : nullptr,
        .segmentStore = segmentStore.get(),
        .markerHotKey = &markerHotKey,
        .workMarkers = workMarkers,
        .memoryStore = &memoryStore,
        .captureWorkMarker = captureWorkMarker,
        .surface = &surface,
        // The review's detail opens memory files and work contexts as the panel does.
        .desktopOpener = &desktopOpener,
        .restoreContext = restoreContext,
        .chooseDiagnosticDestination = chooseDiagnosticPackageDestination,
        .revealFile = showFileInFileManager,
        .makeUpdater =
            [&main, &runtimeEnvironment](std::function<void(const std::filesystem::path&)> relaunch) {
                return makeApplicationUpdater(main, runtimeEnvironment, AmbrelUpdatePromptView::factory(),
                                              std::move(relaunch));
            },
        .connectorSecrets = &cloudSecrets,
        .connectorState = connectorState,
    });
    AppModel& model = *assembled;

    AppDelegate delegate(model);
    quitDelegate = &delegate;
    issueLog = &model;
    surfaceHost.setOnRecommendationHistoryChanged([&model] { model.refreshRecommendations(); });
    // Only a main window already open comes forward.
    surfaceHost.setOnOpenMainInterface([] {
        if (MainWindow* window = WindowPresenter::hostedWindow()) {
            window->showNormal();
            window->raise();
            window->activateWindow();
        }
    });
    // Input inside the panel is the user talking to this program, not work.
    surfaceHost.setOnInteractionRegionChanged([coordinator = coordinator.get()](std::optional<ScreenPixelRect> region) {
        if (coordinator) coordinator->setProductInteractionRegion(region);
    });
    delegate.installTerminationSignalHandler();
    instance.listen();
    QObject::connect(&instance, &SingleInstance::showRequested, &delegate, [&delegate, &model] {
        delegate.requestProductCenter();
        model.showUpdateInFocus();
    });
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, &delegate,
                     [&delegate](QSessionManager&) { delegate.requestQuit(true); });
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, &delegate, [&model](Qt::ApplicationState s) {
        if (s == Qt::ApplicationActive) model.recoverRuntimeAfterInterruption();
    });
    // A wake and a session activation recover like the application becoming active.
    const auto interruptionObserver = desktop.addObserver([&main, &model](DesktopSessionChange change) {
        if (change == DesktopSessionChange::didWake || change == DesktopSessionChange::sessionDidBecomeActive)
            main.post([&model] { model.recoverRuntimeAfterInterruption(); });
    });
    // The free heap assembling the services left (stores, keys, the agents'
    // lookup) goes back before the first window is built and drawn.
    heapRelease.releaseNow();
    QTimer::singleShot(0, &delegate, &AppDelegate::applicationDidFinishLaunching);
    const int status = application.exec();
    desktop.removeObserver(interruptionObserver);
    // The loop is over: a job still waiting for the main thread is released,
    // so the model can wait for every job before the objects they use go.
    main.close();
    issueLog = nullptr;
    // The cloud accounts' own requests (cancelling abandoned jobs) end before the program does.
    CloudAccountServices::shared().stopBackgroundWork();
    return status;
}

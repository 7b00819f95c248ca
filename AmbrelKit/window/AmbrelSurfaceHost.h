#pragma once

// The application's one handle on the floating panel. The host owns the panel
// model, creates the panel window on its first start that holds the surface
// lease (one panel per user: an exclusive lock on a file in the runtime
// folder), and after every change of the model's surface decides whether the
// window is on screen. While another process holds the lease the host shows
// nothing and retries every 2 seconds on the main scheduler. While the window
// is shown and nobody has used the desktop for a while, the panel's orbs rest
// until the next input; the desktop tells both moments, nothing is polled.
//
// Main thread only.

#include <QPointF>
#include <QRect>
#include <QSizeF>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AmbrelKit/model/AmbrelPanelEnvironment.h"
#include "AmbrelKit/window/AmbrelPanelGeometry.h"
#include "QuenbyCore/activework/inference/ActiveWorkInferenceEngine.h"
#include "QuenbyCore/activework/model/recommendations/WorkContextTarget.h"
#include "QuenbyCore/activework/store/ActiveWorkStore.h"
#include "QuenbyCore/agents/CloudServices.h"
#include "QuenbyCore/capture/AmbrelRuntime.h"
#include "QuenbyCore/foundation/OwnerGuard.h"
#include "QuenbyCore/foundation/Preferences.h"
#include "QuenbyCore/foundation/Scheduler.h"
#include "QuenbyCore/platform/DesktopActivityProbe.h"
#include "QuenbyCore/platform/FolderChangeWatcher.h"
#include "QuenbyCore/recommendations/WorkContextRestorer.h"

class QWidget;

namespace quenby {
class NotificationCenter;
struct ConnectorContextAuthorization;
}  // namespace quenby

namespace ambrel {

class AmbrelDesktopAccessibility;
class AmbrelPanelController;
class AmbrelPanelTimer;
class AmbrelPanelStores;
class AmbrelPrototypeModel;
class AmbrelSurfaceLease;
class AmbrelX11Desktop;
class CapsuleWorkReceiptController;
class WorkMarkerReceiptPanel;

// What the panel needs from the application. Everything referenced must
// outlive the host.
struct AmbrelSurfaceHostServices {
    quenby::Scheduler& main;  // the main thread's executor and clock
    quenby::AmbrelRuntime& runtime;
    // The radar height and the auto-collapse delay ("Ambrel.workRadarHeight",
    // "ambrel.workRadarAutoCollapseDelay").
    quenby::Preferences& preferences;
    // The data root's cloud account service, for the panel's own stores
    // (used only when no store and engine are given below).
    std::shared_ptr<quenby::CloudModelAccount> cloud;
    // The desktop the session monitor samples, and whether it is available now.
    // Its idle time also rests the panel's orbs; absent: they never rest.
    quenby::DesktopActivityProbe* activityProbe = nullptr;
    std::function<bool()> isDesktopAvailable;
    quenby::NotificationCenter* center = nullptr;  // absent: the shared one
    std::function<bool(const quenby::ConnectorContextAuthorization&, quenby::Timestamp)> connectorContextIsCurrent;
    // How to watch the memory folder (the platform's inotify watcher).
    quenby::FolderChangeWatcherFactory memoryWatcherFactory;
    // Told when background work of the panel failed unseen (area, description).
    std::function<void(const std::string& area, const std::string& description)> onBackgroundFailure;
    // Whether frame changes are immediate; absent: the desktop's reduce-motion setting.
    std::function<bool()> shouldReduceMotion;
    // The desktop's look and motion settings the application's own windows
    // follow too, so that both read one source; absent: the host reads its own
    // (unless `shouldReduceMotion` decides on motion, when the panel keeps
    // its default look).
    AmbrelDesktopAccessibility* desktopSettings = nullptr;
    // Where the lease's lock file lives; absent: the user's runtime folder
    // (AmbrelSurfaceLease::defaultFolder()).
    std::optional<std::filesystem::path> leaseFolder;
    // Absent: read from the process environment.
    std::optional<AmbrelPanelEnvironment> environment;

    // Tests: a store and engine of their own (both or neither; with neither the
    // host builds the panel's default stores), the folder to watch with them,
    // and the schedulers of store jobs and refreshes.
    quenby::ActiveWorkStore* store = nullptr;
    quenby::ActiveWorkInferenceEngine* engine = nullptr;
    std::optional<std::filesystem::path> memoryFolder;
    quenby::Scheduler* storeWorker = nullptr;
    quenby::Scheduler* refreshWorker = nullptr;

    // The panel's "退出Ambrel": the application's guarded quit (absent: the event loop's quit).
    std::function<void()> requestQuit;
    // Opens a card's work context off the main thread; answers on it.
    quenby::WorkContextRestoration restoreContext;
    // The return briefing's view and window size (absent: the capsule is shown there).
    std::function<QWidget*(AmbrelPrototypeModel&)> returnBriefingView;
    std::function<QSizeF(const AmbrelPrototypeModel&, std::optional<double> measuredCarouselHeight)> returnBriefingSize;
    // Tests: the screens (primary first) and the pointer; absent: the desktop's.
    std::function<std::vector<AmbrelScreen>()> screens;
    std::function<QPointF()> pointer;
};

class AmbrelSurfaceHost final {
public:
    explicit AmbrelSurfaceHost(AmbrelSurfaceHostServices services);
    // Cancels the lease retry and releases the lease.
    ~AmbrelSurfaceHost();
    AmbrelSurfaceHost(const AmbrelSurfaceHost&) = delete;
    AmbrelSurfaceHost& operator=(const AmbrelSurfaceHost&) = delete;

    // Takes the lease (or retries every 2 s), creates the window once and
    // starts the model once. Safe to call more than once; the last flags win.
    void start(bool showCapsule, bool recommendationsEnabled);
    void show();
    void hide();
    void toggleVisibility();
    // Opens the work radar (starting the panel first when needed).
    void showWorkItems();
    void setRecommendationsEnabled(bool enabled);
    // A short notice on the pointer's screen: 1.6 s, or 3 s for an error.
    // Before the panel has the lease this tries once to take it; dropped while
    // it is held elsewhere (no retry).
    void showMarkerReceipt(const std::string& text, bool isError);

    // Whether the panel window is shown, as last decided. The change callback
    // is called on every decision, even when the value did not change.
    bool isVisible() const { return isVisible_; }
    void setOnVisibilityChanged(std::function<void(bool)> callback);

    void setOnRecommendationHistoryChanged(std::function<void()> callback);
    void setOnOpenMainInterface(std::function<void()> callback);
    // The panel's window frame in X root-window pixels (the unit of input
    // locations), or nothing while it is off screen.
    void setOnInteractionRegionChanged(std::function<void(std::optional<quenby::ScreenPixelRect>)> callback);

    AmbrelPrototypeModel& model() { return *model_; }
    bool hasStarted() const { return hasStarted_; }
    bool holdsLease() const { return lease_ != nullptr; }
    bool isRetryingLease() const;
    // Whether the panel's orbs hold their idle motion (nobody at the desktop).
    bool isResting() const { return resting_; }
    // Seconds without input after which the orbs rest.
    static constexpr double restAfterIdleSeconds = 10;
    WorkMarkerReceiptPanel* markerReceipt() { return markerReceipt_.get(); }
    CapsuleWorkReceiptController& capsuleReceipts() { return *receipts_; }
    AmbrelPanelController* panelController() { return controller_.get(); }

private:
    void updatePanelVisibility();
    void publishVisible(bool visible);
    void scheduleLeaseRetry();
    bool tryTakeLease();
    void updateRest();

    AmbrelSurfaceHostServices services_;
    std::unique_ptr<AmbrelPanelStores> stores_;
    std::unique_ptr<CapsuleWorkReceiptController> receipts_;
    std::unique_ptr<AmbrelPrototypeModel> model_;
    std::unique_ptr<AmbrelX11Desktop> desktop_;
    // The desktop's settings: the caller's, else the host's own unless the caller decides on motion.
    std::unique_ptr<AmbrelDesktopAccessibility> ownAccessibility_;
    AmbrelDesktopAccessibility* accessibility_ = nullptr;
    std::unique_ptr<AmbrelPanelController> controller_;
    std::unique_ptr<AmbrelSurfaceLease> lease_;
    std::unique_ptr<WorkMarkerReceiptPanel> markerReceipt_;
    std::function<void(bool)> onVisibilityChanged_;
    std::function<void()> onRecommendationHistoryChanged_;
    std::function<void()> onOpenMainInterface_;
    std::function<void(std::optional<quenby::ScreenPixelRect>)> onInteractionRegionChanged_;
    bool isVisible_ = false;
    bool hasStarted_ = false;
    bool prefersCapsuleVisible_ = true;
    bool recommendationsEnabled_ = true;
    bool observingSurface_ = false;
    bool visibilityUpdateQueued_ = false;
    std::unique_ptr<AmbrelPanelTimer> leaseRetry_;  // the running retry loop, when armed
    bool leaseErrorLogged_ = false;
    // Told when the desktop turns idle or busy; held only while the window is shown.
    std::optional<quenby::DesktopActivityProbe::IdleObserverToken> idleObserver_;
    bool resting_ = false;
    quenby::OwnerGuard alive_;
};

}  // namespace ambrel

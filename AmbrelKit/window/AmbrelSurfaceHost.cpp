#include "AmbrelKit/window/AmbrelSurfaceHost.h"

#include <QLoggingCategory>

#include "AmbrelKit/model/AmbrelPanelStores.h"
#include "AmbrelKit/model/AmbrelPanelTimer.h"
#include "AmbrelKit/model/AmbrelPrototypeModel.h"
#include "AmbrelKit/panel/AmbrelFieldMark.h"
#include "AmbrelKit/panel/CapsuleWorkReceiptController.h"
#include "AmbrelKit/panel/ReturnBriefingView.h"
#include "AmbrelKit/window/AmbrelDesktopAccessibility.h"
#include "AmbrelKit/window/AmbrelPanelController.h"
#include "AmbrelKit/window/AmbrelRootView.h"
#include "AmbrelKit/window/AmbrelSurfaceLease.h"
#include "AmbrelKit/window/AmbrelX11Desktop.h"
#include "AmbrelKit/window/ReturnBriefingWindowSize.h"
#include "AmbrelKit/window/WorkMarkerReceiptPanel.h"

Q_LOGGING_CATEGORY(ambrelSurfaceHost, "quenby.ambrel.surface")

namespace ambrel {

namespace {
constexpr double leaseRetryInterval = 2;
}  // namespace

AmbrelSurfaceHost::AmbrelSurfaceHost(AmbrelSurfaceHostServices services) : services_(std::move(services)) {
    quenby::ActiveWorkStore* store = services_.store;
    quenby::ActiveWorkInferenceEngine* engine = services_.engine;
    std::optional<std::filesystem::path> memoryFolder = services_.memoryFolder;
    if (!store || !engine) {
        stores_ = std::make_unique<AmbrelPanelStores>(services_.cloud);
        store = &stores_->activeWorkStore();
        engine = &stores_->inferenceEngine();
        memoryFolder = stores_->memoryFolder();
    }
    std::function<bool()> reduceMotion = services_.shouldReduceMotion;
    accessibility_ = services_.desktopSettings;
    if (!accessibility_ && !reduceMotion) {
        // The desktop's settings, read off the main thread and followed while the program runs.
        ownAccessibility_ = std::make_unique<AmbrelDesktopAccessibility>(services_.main);
        accessibility_ = ownAccessibility_.get();
    }
    if (!reduceMotion) reduceMotion = [settings = accessibility_] { return settings->settings().reduceMotion; };
    receipts_ = std::make_unique<CapsuleWorkReceiptController>(services_.main, reduceMotion);
    model_ = std::make_unique<AmbrelPrototypeModel>(AmbrelPanelServices{
        .main = services_.main,
        .runtime = services_.runtime,
        .store = *store,
        .engine = *engine,
        .storeWorker = services_.storeWorker,
        .refreshWorker = services_.refreshWorker,
        .receipts = receipts_.get(),
        .environment = services_.environment ? *services_.environment : AmbrelPanelEnvironment::fromProcess(),
        .onBackgroundFailure = services_.onBackgroundFailure,
        .activityProbe = services_.activityProbe,
        .isDesktopAvailable = services_.isDesktopAvailable,
        .center = services_.center,
        .connectorContextIsCurrent = services_.connectorContextIsCurrent,
        .memoryFolder = memoryFolder,
        .memoryWatcherFactory = services_.memoryWatcherFactory,
    });
    desktop_ = std::make_unique<AmbrelX11Desktop>(services_.main);
}

AmbrelSurfaceHost::~AmbrelSurfaceHost() {
    alive_.retire();
    if (idleObserver_) services_.activityProbe->removeIdleObserver(*idleObserver_);
    leaseRetry_.reset();
    markerReceipt_.reset();
    receipts_->setAnnouncer({});
    controller_.reset();
    model_.reset();
    receipts_.reset();
    accessibility_ = nullptr;
    ownAccessibility_.reset();
    lease_.reset();
}

bool AmbrelSurfaceHost::isRetryingLease() const { return leaseRetry_ && leaseRetry_->isArmed(); }

bool AmbrelSurfaceHost::tryTakeLease() {
    if (lease_) return true;
    AmbrelSurfaceLease::Failure failure;
    const auto folder = services_.leaseFolder ? services_.leaseFolder : AmbrelSurfaceLease::defaultFolder(&failure);
    if (folder) lease_ = AmbrelSurfaceLease::acquire(*folder, &failure);
    if (!lease_ && !failure.heldElsewhere() && !leaseErrorLogged_) {
        // A fault of the folder or file, not another panel: said once, retried all the same.
        leaseErrorLogged_ = true;
        qCWarning(ambrelSurfaceHost, "panel lock file unavailable: %s", failure.description().c_str());
    }
    return lease_ != nullptr;
}

void AmbrelSurfaceHost::scheduleLeaseRetry() {
    if (isRetryingLease()) return;
    if (!leaseRetry_) leaseRetry_ = std::make_unique<AmbrelPanelTimer>(services_.main);
    quenby::OwnerGuard::Token alive = alive_;
    leaseRetry_->arm(leaseRetryInterval, [this, alive] {
        if (!quenby::OwnerGuard::alive(alive)) return;
        if (tryTakeLease()) {
            start(prefersCapsuleVisible_, recommendationsEnabled_);
            return;
        }
        scheduleLeaseRetry();
    });
}

void AmbrelSurfaceHost::start(bool showCapsule, bool recommendationsEnabled) {
    prefersCapsuleVisible_ = showCapsule;
    recommendationsEnabled_ = recommendationsEnabled;
    if (!tryTakeLease()) {
        publishVisible(false);
        scheduleLeaseRetry();
        return;
    }
    if (leaseRetry_) leaseRetry_->cancel();
    if (!controller_) {
        std::function<bool()> reduceMotion = services_.shouldReduceMotion;
        if (!reduceMotion) {
            reduceMotion = [settings = accessibility_] { return settings->settings().reduceMotion; };
        }
        controller_ = std::make_unique<AmbrelPanelController>(
            *model_, *receipts_,
            AmbrelPanelController::Environment{.main = services_.main,
                                               .defaults = services_.preferences,
                                               .shouldReduceMotion = reduceMotion,
                                               .desktop = desktop_.get(),
                                               .screens = services_.screens,
                                               .pointer = services_.pointer});
        controller_->setReturnBriefingSizing(
            services_.returnBriefingSize ? services_.returnBriefingSize
                                         : [](const AmbrelPrototypeModel& model, std::optional<double> measured) {
                                               return returnBriefingWindowSize(model.state(), measured);
                                           });
        if (accessibility_) {
            auto applyAppearance = [this] { controller_->rootView().setAppearance(accessibility_->appearance()); };
            QObject::connect(accessibility_, &AmbrelDesktopAccessibility::changed, controller_.get(),
                             applyAppearance);
            applyAppearance();
        }
        AmbrelRootView& root = controller_->rootView();
        root.setReturnBriefingFactory(
            services_.returnBriefingView
                ? services_.returnBriefingView
                : [this](AmbrelPrototypeModel& model) -> QWidget* {
                      auto* view = new ReturnBriefingView(model.state(), model, services_.main);
                      view->setContextRestorer(services_.restoreContext);
                      return view;
                  });
        root.setContextRestorer(services_.restoreContext);
        // Receipt captions reach screen readers as they appear.
        receipts_->setAnnouncer([root = &root](const std::string& caption) { root->announce(caption); });
        root.setQuitHandler(services_.requestQuit);
        controller_->setInteractionRegionDidChange(onInteractionRegionChanged_);
        controller_->publishCurrentRegion();
        // One turn after the change, so the rule reads the new surface.
        quenby::OwnerGuard::Token alive = alive_;
        QObject::connect(model_.get(), &AmbrelPrototypeModel::changed, controller_.get(), [this, alive] {
            if (visibilityUpdateQueued_) return;
            visibilityUpdateQueued_ = true;
            services_.main.post([this, alive] {
                if (!quenby::OwnerGuard::alive(alive)) return;
                visibilityUpdateQueued_ = false;
                updatePanelVisibility();
            });
        });
    }
    model_->setRecommendationsEnabled(recommendationsEnabled_);
    updatePanelVisibility();
    if (!hasStarted_) {
        hasStarted_ = true;
        model_->start();
    }
}

void AmbrelSurfaceHost::show() {
    prefersCapsuleVisible_ = true;
    if (!hasStarted_) {
        start(true, recommendationsEnabled_);
        return;
    }
    if (lease_) {
        updatePanelVisibility();
    } else {
        scheduleLeaseRetry();
    }
}

void AmbrelSurfaceHost::hide() {
    prefersCapsuleVisible_ = false;
    publishVisible(false);
    updatePanelVisibility();
}

void AmbrelSurfaceHost::toggleVisibility() {
    if (isVisible_) {
        hide();
    } else {
        show();
    }
}

void AmbrelSurfaceHost::showWorkItems() {
    if (!hasStarted_) {
        start(prefersCapsuleVisible_, recommendationsEnabled_);
        if (!hasStarted_) return;
    }
    if (!lease_) return;
    model_->showWorkRadar();
    updatePanelVisibility();
}

void AmbrelSurfaceHost::setRecommendationsEnabled(bool enabled) {
    recommendationsEnabled_ = enabled;
    model_->setRecommendationsEnabled(enabled);
    updatePanelVisibility();
}

void AmbrelSurfaceHost::showMarkerReceipt(const std::string& text, bool isError) {
    if (!tryTakeLease()) return;
    if (!markerReceipt_) markerReceipt_ = std::make_unique<WorkMarkerReceiptPanel>(services_.main, desktop_.get());
    markerReceipt_->show(text, isError);
}

void AmbrelSurfaceHost::updatePanelVisibility() {
    if (!controller_) {
        publishVisible(false);
        return;
    }
    bool gate = true;
    switch (model_->state().surface) {
        case AmbrelPanelState::Surface::capsule: gate = prefersCapsuleVisible_; break;
        case AmbrelPanelState::Surface::suggestion:
        case AmbrelPanelState::Surface::returnBriefing: gate = recommendationsEnabled_; break;
        case AmbrelPanelState::Surface::workRadar: gate = true; break;
    }
    const bool returnNotReady = model_->isSessionReturnSurface() && !model_->state().isReturnPresentationReady;
    if (!gate || returnNotReady) {
        if (controller_->isWindowVisible()) controller_->hide();
        publishVisible(false);
        return;
    }
    if (!controller_->isWindowVisible()) controller_->show();
    publishVisible(true);
}

void AmbrelSurfaceHost::publishVisible(bool visible) {
    isVisible_ = visible;
    updateRest();
    if (onVisibilityChanged_) onVisibilityChanged_(visible);
}

void AmbrelSurfaceHost::updateRest() {
    if (!controller_) return;
    bool rest = false;
    if (isVisible_ && services_.activityProbe) {
        // An unknown idle time never rests: the orb would freeze for good.
        const std::optional<double> idle = services_.activityProbe->secondsSinceLastInput();
        rest = idle && *idle >= restAfterIdleSeconds;
        if (!idleObserver_) {
            // Told on the probe's thread; the answer is read again on the main thread.
            quenby::Scheduler* main = &services_.main;
            quenby::OwnerGuard::Token alive = alive_;
            idleObserver_ = services_.activityProbe->addIdleObserver(restAfterIdleSeconds, [this, main, alive](bool) {
                main->post([this, alive] {
                    if (quenby::OwnerGuard::alive(alive)) updateRest();
                });
            });
        }
    } else if (idleObserver_) {
        services_.activityProbe->removeIdleObserver(*idleObserver_);
        idleObserver_.reset();
    }
    if (rest == resting_) return;
    resting_ = rest;
    AmbrelFieldMark::setRestingWithin(controller_->rootView(), rest);
}

void AmbrelSurfaceHost::setOnVisibilityChanged(std::function<void(bool)> callback) {
    onVisibilityChanged_ = std::move(callback);
}

void AmbrelSurfaceHost::setOnRecommendationHistoryChanged(std::function<void()> callback) {
    onRecommendationHistoryChanged_ = std::move(callback);
    model_->setRecommendationHistoryChangeHandler(onRecommendationHistoryChanged_);
}

void AmbrelSurfaceHost::setOnOpenMainInterface(std::function<void()> callback) {
    onOpenMainInterface_ = std::move(callback);
    model_->setOpenMainInterfaceHandler(onOpenMainInterface_);
}

void AmbrelSurfaceHost::setOnInteractionRegionChanged(
    std::function<void(std::optional<quenby::ScreenPixelRect>)> callback) {
    onInteractionRegionChanged_ = std::move(callback);
    if (!controller_) return;
    controller_->setInteractionRegionDidChange(onInteractionRegionChanged_);
    controller_->publishCurrentRegion();
}

}  // namespace ambrel

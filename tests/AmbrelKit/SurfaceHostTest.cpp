#include <QApplication>
#include <QImage>
#include <QPainterPath>

#include <sys/stat.h>
#include <unistd.h>

#include "AmbrelKit/panel/AmbrelFieldMark.h"
#include "AmbrelKit/panel/AmbrelPanelSurface.h"
#include "AmbrelKit/panel/ReturnBriefingLayout.h"
#include "AmbrelKit/panel/ReturnBriefingView.h"
#include "AmbrelKit/panel/WorkCapsuleView.h"
#include "AmbrelKit/radar/WorkRadarStyle.h"
#include "AmbrelKit/radar/WorkRadarView.h"
#include "AmbrelKit/window/AmbrelDesktopAccessibility.h"
#include "AmbrelKit/window/AmbrelPanelController.h"
#include "AmbrelKit/window/AmbrelRootView.h"
#include "AmbrelKit/window/AmbrelSurfaceHost.h"
#include "AmbrelKit/window/AmbrelSurfaceLease.h"
#include "AmbrelKit/window/ReturnBriefingWindowSize.h"
#include "AmbrelKit/window/WorkMarkerReceiptPanel.h"
#include "PanelHarness.h"
#include "PanelRenders.h"
#include "QuenbyCore/foundation/FileIO.h"

#include <QThread>

// Last: GLib names a member "signals", a Qt keyword.
#undef signals
#include <gio/gio.h>

namespace ambrel::testing {
namespace {

using Surface = AmbrelPanelState::Surface;

const AmbrelScreen primary{"primary", QRectF(0, 0, 1440, 900), QRectF(0, 24, 1440, 876)};
const AmbrelScreen second{"second", QRectF(1440, 0, 1280, 800), QRectF(1440, 0, 1280, 800)};

// The host over the harness's store, engine and virtual time, on fake screens.
struct SurfaceHostTest : PanelHarness {
    std::filesystem::path runtimeDir = dir / "runtime";
    bool reduceMotion = true;
    QPointF pointer{100, 100};
    std::vector<std::optional<quenby::ScreenPixelRect>> regions;
    std::vector<AmbrelScreen> screenList{primary, second};
    std::vector<bool> visibility;
    std::unique_ptr<AmbrelSurfaceHost> host;

    void SetUp() override {
        panelApplication();
        std::filesystem::create_directories(runtimeDir);
        defaults.set(AmbrelRuntime::enabledDefaultsKey, true);
        runtime = std::make_unique<AmbrelRuntime>(defaults, availability, center);
        runtime->setObservedContentAuthorized(true, std::string("agent"));
        store.saveSnapshot(snapshotOf({workItem("整理季度预算"), workItem("回复设计评审")}));
    }
    void TearDown() override {
        if (host) run();
        host.reset();
    }
    AmbrelSurfaceHostServices services(std::optional<std::filesystem::path> lease = std::nullopt) {
        return AmbrelSurfaceHostServices{
            .main = main,
            .runtime = *runtime,
            .preferences = defaults,
            .activityProbe = &probe,
            .isDesktopAvailable = [this] { return desktopAvailable; },
            .center = &center,
            .memoryWatcherFactory = watcherFactory,
            .shouldReduceMotion = [this] { return reduceMotion; },
            .leaseFolder = lease.value_or(runtimeDir),
            .environment = AmbrelPanelEnvironment{},
            .store = &store,
            .engine = &engine,
            .memoryFolder = dir / "memories",
            .storeWorker = &storeWorker,
            .refreshWorker = &main,
            .screens = [this] { return screenList; },
            .pointer = [this] { return pointer; },
        };
    }
    AmbrelSurfaceHost& make(std::optional<std::filesystem::path> lease = std::nullopt) {
        host = std::make_unique<AmbrelSurfaceHost>(services(lease));
        host->setOnInteractionRegionChanged(
            [this](std::optional<quenby::ScreenPixelRect> region) { regions.push_back(region); });
        host->setOnVisibilityChanged([this](bool visible) { visibility.push_back(visible); });
        return *host;
    }
    AmbrelPanelController& controller() { return *host->panelController(); }
    bool windowVisible() { return host->panelController() && controller().isWindowVisible(); }
    // Opens the radar from the capsule with motion on: the morph starts.
    void startMorphToRadar() {
        reduceMotion = false;
        make().start(true, true);
        run();
        host->showWorkItems();
        main.runUntilIdle();
    }
};

TEST_F(SurfaceHostTest, FirstStartShowsTheCapsuleAtTheRightEdgeOfThePointersScreen) {
    make().start(true, true);
    run();
    ASSERT_TRUE(host->hasStarted());
    EXPECT_TRUE(host->isVisible());
    EXPECT_TRUE(windowVisible());
    EXPECT_EQ(controller().windowFrame(), QRectF(1440 - 20 - 190, 24 + 68, 190, 58));
    ASSERT_FALSE(regions.empty());
    EXPECT_EQ(regions.back(), (quenby::ScreenPixelRect{1230, 92, 190, 58}));
    EXPECT_TRUE(qobject_cast<WorkCapsuleView*>(controller().rootView().content()));
}

// Input arrives in root-window pixels; the panel's frame is in logical points.
TEST_F(SurfaceHostTest, TheRegionReachesCaptureInRootPixelsOnScaledScreens) {
    for (const double ratio : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE(ratio);
        AmbrelScreen scaled = primary;
        scaled.devicePixelRatio = ratio;
        screenList = {scaled};
        regions.clear();
        make().start(true, true);
        run();
        ASSERT_FALSE(regions.empty());
        ASSERT_TRUE(regions.back());
        const quenby::ScreenPixelRect region = *regions.back();
        EXPECT_EQ(region, (quenby::ScreenPixelRect{1230 * ratio, 92 * ratio, 190 * ratio, 58 * ratio}));
        // A click on the panel's centre in root pixels is inside it; the same
        // numbers taken as pixels lie on the user's own window at 2x.
        EXPECT_TRUE(region.containsGrown({(1230 + 95) * ratio, (92 + 29) * ratio}, 0));
        if (ratio == 2) {
            EXPECT_FALSE(region.containsGrown({1230 + 95, 92 + 29}, 2));
        }
        host.reset();
    }
}

TEST(PanelScreenPixels, EachScreenScalesAboutItsOwnTopLeft) {
    // Qt keeps a screen's top-left at its pixel position and scales from there.
    const std::vector<AmbrelScreen> screens{{"a", QRectF(0, 0, 1280, 800), QRectF(0, 0, 1280, 800), 2},
                                            {"b", QRectF(2560, 0, 1280, 800), QRectF(2560, 0, 1280, 800), 1.5}};
    EXPECT_EQ(AmbrelPanelGeometry::screenPixels(QRectF(100, 50, 190, 58), screens),
              (quenby::ScreenPixelRect{200, 100, 380, 116}));
    EXPECT_EQ(AmbrelPanelGeometry::screenPixels(QRectF(2660, 50, 190, 58), screens),
              (quenby::ScreenPixelRect{2710, 75, 285, 87}));
    // Fractions round outwards, so the region never misses an edge pixel.
    EXPECT_EQ(AmbrelPanelGeometry::screenPixels(QRectF(2560.5, 0.5, 10, 10), screens),
              (quenby::ScreenPixelRect{2560, 0, 16, 16}));
    // Off every screen: the first screen's ratio; no screens: unscaled.
    EXPECT_EQ(AmbrelPanelGeometry::screenPixels(QRectF(-300, 0, 100, 10), screens),
              (quenby::ScreenPixelRect{-600, 0, 200, 20}));
    EXPECT_EQ(AmbrelPanelGeometry::screenPixels(QRectF(5, 6, 7, 8), {}), (quenby::ScreenPixelRect{5, 6, 7, 8}));
}

TEST_F(SurfaceHostTest, StartTwiceMakesOneWindowStartsTheModelOnceAndTheLastFlagsWin) {
    make().start(true, true);
    run();
    AmbrelPanelController* first = host->panelController();
    const auto refreshes = engine.forcedCalls.size();
    host->start(false, false);
    run();
    EXPECT_EQ(host->panelController(), first);
    EXPECT_EQ(engine.forcedCalls.size(), refreshes);
    EXPECT_FALSE(host->isVisible());  // the capsule is no longer wanted
    EXPECT_FALSE(windowVisible());
    EXPECT_FALSE(host->model().isRecommendationsEnabled());
}

TEST_F(SurfaceHostTest, HideKeepsTheRadarOnScreenButOrdersTheCapsuleOut) {
    make().start(true, true);
    run();
    host->showWorkItems();
    run();
    EXPECT_EQ(controller().renderedSurface(), Surface::workRadar);
    host->hide();
    run();
    EXPECT_TRUE(host->isVisible());
    EXPECT_TRUE(windowVisible());
    EXPECT_EQ(visibility.back(), true);

    host->model().collapse();
    run();
    EXPECT_FALSE(host->isVisible());
    EXPECT_FALSE(windowVisible());
    EXPECT_EQ(regions.back(), std::nullopt);
}

TEST_F(SurfaceHostTest, ToggleTwiceHidesAndShowsTheCapsuleAgain) {
    make().start(true, true);
    run();
    host->toggleVisibility();
    run();
    EXPECT_FALSE(windowVisible());
    host->toggleVisibility();
    run();
    EXPECT_TRUE(windowVisible());
    EXPECT_TRUE(host->isVisible());
}

TEST_F(SurfaceHostTest, AReturnSurfaceWaitsForReturnReadiness) {
    make().start(true, true);
    run();
    host->model().setReturnPresentationReady(false);
    host->model().setSurface(Surface::returnBriefing);
    run();
    EXPECT_FALSE(windowVisible());
    EXPECT_FALSE(host->isVisible());
    host->model().setReturnPresentationReady(true);
    run();
    EXPECT_TRUE(windowVisible());
    // With no cards to show the capsule stands in.
    EXPECT_TRUE(qobject_cast<WorkCapsuleView*>(controller().rootView().content()));
}

TEST_F(SurfaceHostTest, SwitchingRecommendationsOffHidesAShownCard) {
    make().start(false, true);
    run();
    host->model().setReturnPresentationReady(true);
    host->model().setSurface(Surface::returnBriefing);
    run();
    EXPECT_TRUE(windowVisible());
    host->setRecommendationsEnabled(false);
    run();
    EXPECT_FALSE(windowVisible());
}

TEST_F(SurfaceHostTest, TheLeaseIsExclusiveInProcessPrivateAndReleasedOnDestruction) {
    AmbrelSurfaceLease::Failure failure;
    auto first = AmbrelSurfaceLease::acquire(runtimeDir, &failure);
    ASSERT_TRUE(first);
    struct stat info {};
    ASSERT_EQ(::stat((runtimeDir / AmbrelSurfaceLease::fileName).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(AmbrelSurfaceLease::acquire(runtimeDir, &failure));
    EXPECT_TRUE(failure.heldElsewhere());
    first.reset();
    EXPECT_TRUE(AmbrelSurfaceLease::acquire(runtimeDir));

    // A link in place of the file is not followed.
    const auto linked = dir / "linked";
    std::filesystem::create_directories(linked);
    std::filesystem::create_symlink(dir / "elsewhere.lock", linked / AmbrelSurfaceLease::fileName);
    EXPECT_FALSE(AmbrelSurfaceLease::acquire(linked, &failure));
    EXPECT_FALSE(failure.heldElsewhere());
    EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere.lock"));
}

TEST_F(SurfaceHostTest, WithoutARuntimeFolderTheLeaseLiesInAFolderOfThisUser) {
    // Another user's panel holds its own lock; this one must not meet it.
    const auto temporary = dir / "tmp";
    std::filesystem::create_directories(temporary);
    ScopedEnv noRuntime("XDG_RUNTIME_DIR", "");
    ScopedEnv tmp("TMPDIR", temporary.string());
    // The first name made by someone else, open to all: passed over, never used.
    const auto taken = temporary / ("quenby-" + std::to_string(::getuid()));
    std::filesystem::create_directory(taken);
    std::filesystem::permissions(taken, std::filesystem::perms::all);
    const auto folder = AmbrelSurfaceLease::defaultFolder().value();
    EXPECT_EQ(folder, quenby::paths::runtimeDirectory());
    EXPECT_NE(folder, taken);
    EXPECT_EQ(folder.parent_path(), temporary);
    EXPECT_NE(folder.filename().string().find(std::to_string(::getuid())), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    host = std::make_unique<AmbrelSurfaceHost>([&] {
        auto s = services();
        s.leaseFolder.reset();
        return s;
    }());
    host->start(true, true);
    run();
    EXPECT_TRUE(host->holdsLease());
    EXPECT_TRUE(std::filesystem::exists(folder / AmbrelSurfaceLease::fileName));
    EXPECT_FALSE(std::filesystem::exists(temporary / AmbrelSurfaceLease::fileName));
    EXPECT_FALSE(std::filesystem::exists(taken / AmbrelSurfaceLease::fileName));
}

TEST_F(SurfaceHostTest, AMarkerReceiptBeforeStartTakesTheLeaseOnceAndIsShown) {
    make().showMarkerReceipt("已标记当前工作", false);
    ASSERT_TRUE(host->markerReceipt());
    EXPECT_TRUE(host->markerReceipt()->isVisible());
    EXPECT_TRUE(host->holdsLease());
    EXPECT_FALSE(host->hasStarted());
    EXPECT_FALSE(host->isRetryingLease());
    // The later start finds the lease already held.
    host->start(true, true);
    run();
    EXPECT_TRUE(host->hasStarted());
}

TEST_F(SurfaceHostTest, AMarkerReceiptWhileAnotherHoldsTheLeaseIsDroppedWithoutRetry) {
    auto other = AmbrelSurfaceLease::acquire(runtimeDir);
    ASSERT_TRUE(other);
    make().showMarkerReceipt("已标记当前工作", false);
    EXPECT_FALSE(host->markerReceipt() && host->markerReceipt()->isVisible());
    EXPECT_FALSE(host->isRetryingLease());
    EXPECT_FALSE(host->holdsLease());
}

// The application hands the host the reader of the desktop's settings its
// own windows follow: the panel and they read one source.
TEST_F(SurfaceHostTest, ThePanelFollowsTheDesktopSettingsTheApplicationReads) {
    AmbrelAccessibilitySettings desktop;
    AmbrelDesktopAccessibility settings(main, &main, [&desktop] { return desktop; });
    run();
    host = std::make_unique<AmbrelSurfaceHost>([&] {
        auto s = services();
        s.shouldReduceMotion = nullptr;
        s.desktopSettings = &settings;
        return s;
    }());
    host->start(true, true);
    run();
    AmbrelRootView& root = controller().rootView();
    EXPECT_FALSE(root.appearance().dark);
    EXPECT_FALSE(root.appearance().reduceMotion);

    desktop.prefersDark = true;
    desktop.reduceMotion = true;
    settings.refresh();
    run();
    EXPECT_TRUE(root.appearance().dark);
    EXPECT_TRUE(root.appearance().reduceMotion);
    desktop.prefersDark = false;
    settings.refresh();
    run();
    EXPECT_FALSE(root.appearance().dark);
    host.reset();  // before the settings it reads
}

// GLib's in-process settings store stands in for the desktop's (see DesktopSettingsLiveTest).
TEST_F(SurfaceHostTest, ADarkSchemeSetWhileTheRadarShowsRebuildsItDark) {
    host = std::make_unique<AmbrelSurfaceHost>([&] {
        auto s = services();
        s.shouldReduceMotion = nullptr;  // the desktop's settings
        return s;
    }());
    host->start(true, true);
    run();
    host->showWorkItems();
    run();
    main.advance(1);  // the morph to the radar ends
    run();
    AmbrelRootView& root = controller().rootView();
    auto* before = dynamic_cast<WorkRadarView*>(root.content());
    ASSERT_TRUE(before);
    const QColor lightLabel = WorkRadarStyle::label();

    GSettings* gnome = g_settings_new("org.gnome.desktop.interface");
    g_settings_set_string(gnome, "color-scheme", "prefer-dark");
    for (int i = 0; i < 500 && !root.appearance().dark; ++i) {
        run();
        QThread::msleep(10);
    }
    g_settings_reset(gnome, "color-scheme");
    g_object_unref(gnome);
    ASSERT_TRUE(root.appearance().dark) << "applied without a restart";
    auto* after = dynamic_cast<WorkRadarView*>(root.content());
    ASSERT_TRUE(after);
    EXPECT_NE(after, before) << "the radar is built again in the new colours";
    EXPECT_TRUE(WorkRadarStyle::appearance().dark);
    EXPECT_NE(WorkRadarStyle::label(), lightLabel);
    EXPECT_GT(WorkRadarStyle::label().lightness(), 128);
    WorkRadarStyle::setAppearance({});
}

TEST_F(SurfaceHostTest, TheHostsLeaseIsReleasedWhenTheHostGoes) {
    make().start(true, true);
    run();
    EXPECT_TRUE(host->holdsLease());
    EXPECT_FALSE(AmbrelSurfaceLease::acquire(runtimeDir));
    run();
    host.reset();
    EXPECT_TRUE(AmbrelSurfaceLease::acquire(runtimeDir));
}

TEST_F(SurfaceHostTest, WhileAnotherHoldsTheLeaseNothingOpensAndTheRetryTakesOverAfterRelease) {
    auto other = AmbrelSurfaceLease::acquire(runtimeDir);
    ASSERT_TRUE(other);
    make().showWorkItems();
    run();
    EXPECT_FALSE(host->hasStarted());
    EXPECT_FALSE(host->panelController());
    EXPECT_TRUE(host->isRetryingLease());
    const size_t pending = main.pendingCount();
    host->showWorkItems();
    host->show();
    EXPECT_EQ(main.pendingCount(), pending);  // still one retry loop
    host->showMarkerReceipt("已标记", false);
    EXPECT_FALSE(host->markerReceipt());
    main.advance(2.1);
    EXPECT_FALSE(host->hasStarted());

    other.reset();
    main.advance(2);
    run();
    EXPECT_TRUE(host->hasStarted());
    EXPECT_FALSE(host->isRetryingLease());
    EXPECT_TRUE(windowVisible());
}

TEST_F(SurfaceHostTest, AnUnusableLockFolderIsRetriedWithoutShowing) {
    make(dir / "missing").start(true, true);
    main.advance(4.1);
    EXPECT_FALSE(host->hasStarted());
    EXPECT_TRUE(host->isRetryingLease());
    std::filesystem::create_directories(dir / "missing");
    main.advance(2);
    run();
    EXPECT_TRUE(host->hasStarted());
}

TEST_F(SurfaceHostTest, RadarResizeKeepsItsTopStopsAtItsLimitsAndIsStoredAtTheEnd) {
    defaults.set(AmbrelPanelController::workRadarHeightKey, 900.0);
    make().start(true, true);
    run();
    host->showWorkItems();
    run();
    const QRectF radar = controller().windowFrame();
    EXPECT_EQ(radar, QRectF(1420 - 404, 92, 404, 760));
    controller().handleWorkRadarResize(-1000, false);
    EXPECT_EQ(controller().windowFrame(), QRectF(1016, 92, 404, 360));
    EXPECT_EQ(defaults.value(AmbrelPanelController::workRadarHeightKey), nlohmann::json(900.0));
    controller().handleWorkRadarResize(1000, true);
    EXPECT_EQ(controller().windowFrame(), QRectF(1016, 92, 404, 760));
    EXPECT_EQ(defaults.value(AmbrelPanelController::workRadarHeightKey), nlohmann::json(760.0));
}

TEST_F(SurfaceHostTest, ADragToTheSecondScreenCarriesTheNextSurfaceThere) {
    make().start(true, true);
    run();
    controller().handleWindowDrag(800, 200, false);
    controller().handleWindowDrag(800, 200, true);
    EXPECT_EQ(controller().windowFrame(), QRectF(2030, 292, 190, 58));
    EXPECT_EQ(regions.back(), (quenby::ScreenPixelRect{2030, 292, 190, 58}));
    host->showWorkItems();
    run();
    EXPECT_EQ(controller().windowFrame(), QRectF(2220 - 404, 292, 404, 500));
}

TEST_F(SurfaceHostTest, AnimatedMorphPublishesTheCapsuleTransitionAndEndsAtTheTarget) {
    startMorphToRadar();
    ASSERT_TRUE(controller().isAnimating());
    EXPECT_DOUBLE_EQ(controller().lastAnimationDuration(), 0.3);
    auto transition = controller().presentation().capsuleTransition();
    ASSERT_TRUE(transition);
    EXPECT_EQ(transition->expandedSurface, Surface::workRadar);
    EXPECT_TRUE(controller().rootView().capsuleLayer());
    main.advance(0.15);
    transition = controller().presentation().capsuleTransition();
    ASSERT_TRUE(transition);
    EXPECT_GT(transition->expansion, 0.5);
    const QRectF midway = controller().windowFrame();
    EXPECT_GT(midway.height(), 58);
    EXPECT_LT(midway.height(), 500);
    EXPECT_NEAR(midway.right(), 1420, 1);  // the top-right corner stays put
    main.advance(0.3);
    run();
    EXPECT_FALSE(controller().isAnimating());
    EXPECT_FALSE(controller().presentation().capsuleTransition());
    EXPECT_EQ(controller().windowFrame(), QRectF(1016, 92, 404, 500));
    EXPECT_TRUE(dynamic_cast<WorkRadarView*>(controller().rootView().content()));

    // Back to the capsule: 0.24 s, and an interrupted collapse continues from its expansion.
    host->model().collapse();
    main.runUntilIdle();
    EXPECT_DOUBLE_EQ(controller().lastAnimationDuration(), 0.24);
    main.advance(0.5);
    run();
    EXPECT_EQ(controller().windowFrame(), QRectF(1230, 92, 190, 58));
}

TEST_F(SurfaceHostTest, MidMorphOnlyTheRootViewDrawsTheCardSoItsCornersStayRound) {
    startMorphToRadar();
    main.advance(0.15);
    QApplication::processEvents();
    AmbrelRootView& root = controller().rootView();
    ASSERT_TRUE(controller().presentation().capsuleTransition());
    ASSERT_TRUE(root.capsuleLayer() && root.expandedLayer());
    EXPECT_TRUE(AmbrelPanelSurface::isExternallyManaged(*root.capsuleLayer()));
    EXPECT_TRUE(AmbrelPanelSurface::isExternallyManaged(*root.expandedLayer()));
    // The expanded layer is larger than the window here: its own card would
    // fill the morph card's bottom corners square.
    ASSERT_GT(root.expandedLayer()->height(), root.height() - 2 * AmbrelRootView::padding);
    const QImage image = root.grab().toImage();
    savePanelRender(image, "root-morph-middle.png");
    const int inset = AmbrelRootView::padding + 1;
    for (const QPoint corner : {QPoint(root.width() - inset, root.height() - inset), QPoint(inset, root.height() - inset)})
        EXPECT_LT(image.pixelColor(corner).alphaF(), 0.35) << corner.x() << "," << corner.y();

    main.advance(0.3);
    run();
    ASSERT_TRUE(root.content());
    EXPECT_FALSE(AmbrelPanelSurface::isExternallyManaged(*root.content())) << "at rest the surface draws its card";
}

// The expanded layer is laid out at the radar's final size while the window
// is still growing: the morph card's outline clips both layers, so that the
// shadow margin and the corners show the card alone.
TEST_F(SurfaceHostTest, MidMorphNoLayerDrawsOutsideTheRoundedCard) {
    startMorphToRadar();
    AmbrelRootView& root = controller().rootView();
    for (const double at : {0.1, 0.04}) {
        main.advance(at);
        QApplication::processEvents();
        const auto transition = controller().presentation().capsuleTransition();
        ASSERT_TRUE(transition);
        SCOPED_TRACE(transition->expansion);
        ASSERT_TRUE(root.capsuleLayer() && root.expandedLayer());
        ASSERT_GT(root.expandedLayer()->width(), root.width() - 2 * AmbrelRootView::padding);
        const QImage withLayers = root.grab().toImage();
        savePanelRender(withLayers, QString("root-morph-clip-%1.png").arg(transition->expansion, 0, 'f', 2));
        root.capsuleLayer()->hide();
        root.expandedLayer()->hide();
        const QImage cardAlone = root.grab().toImage();
        root.capsuleLayer()->show();
        root.expandedLayer()->show();

        const double radius = AmbrelPanelSurface::transitionCornerRadius(transition->expansion);
        const double dpr = withLayers.devicePixelRatio();
        QPainterPath card;
        const QRectF padded = QRectF(root.rect()).adjusted(AmbrelRootView::padding, AmbrelRootView::padding,
                                                           -AmbrelRootView::padding, -AmbrelRootView::padding);
        // Pixels the outline's antialiased edge touches may differ.
        card.addRoundedRect(padded.adjusted(-1, -1, 1, 1), radius + 1, radius + 1);
        int outside = 0, differing = 0;
        for (int y = 0; y < withLayers.height(); ++y) {
            for (int x = 0; x < withLayers.width(); ++x) {
                if (card.contains(QPointF((x + 0.5) / dpr, (y + 0.5) / dpr))) continue;
                ++outside;
                if (withLayers.pixel(x, y) != cardAlone.pixel(x, y)) ++differing;
            }
        }
        EXPECT_GT(outside, 0);
        EXPECT_EQ(differing, 0) << "of " << outside;
    }
}

TEST_F(SurfaceHostTest, ReduceMotionMovesAtOnceWithoutATransition) {
    make().start(true, true);
    run();
    host->showWorkItems();
    main.runUntilIdle();
    EXPECT_FALSE(controller().isAnimating());
    EXPECT_FALSE(controller().presentation().capsuleTransition());
    EXPECT_EQ(controller().windowFrame(), QRectF(1016, 92, 404, 500));
}

TEST_F(SurfaceHostTest, MeasuredBriefingHeightsBelowOnePointChangeNothing) {
    make().start(true, true);
    run();
    const Uuid card = Uuid::random();
    controller().updateMeasuredReturnBriefingHeight(card, 300);
    EXPECT_FALSE(controller().measuredReturnBriefingHeight(card));  // only on the briefing surface
    host->model().setReturnPresentationReady(true);
    host->model().setSurface(Surface::returnBriefing);
    run();
    controller().updateMeasuredReturnBriefingHeight(card, 300);
    run();
    controller().updateMeasuredReturnBriefingHeight(card, 300.4);
    EXPECT_FALSE(controller().isReconciliationPending());
    EXPECT_EQ(controller().measuredReturnBriefingHeight(card), 300);
    controller().updateMeasuredReturnBriefingHeight(card, 301);
    EXPECT_TRUE(controller().isReconciliationPending());
    controller().updateMeasuredReturnBriefingHeight(card, std::nan(""));
    EXPECT_EQ(controller().measuredReturnBriefingHeight(card), 301);
}

TEST_F(SurfaceHostTest, CallbacksReachTheModel) {
    int opened = 0;
    make().setOnOpenMainInterface([&] { ++opened; });
    host->model().openMainInterface();
    EXPECT_EQ(opened, 1);
}

TEST_F(SurfaceHostTest, MarkerReceiptStaysItsFullTimeAndOnlyTheNewestHidesIt) {
    make().start(true, true);
    run();
    host->showMarkerReceipt("已标记当前工作", false);
    WorkMarkerReceiptPanel* receipt = host->markerReceipt();
    ASSERT_TRUE(receipt);
    EXPECT_TRUE(receipt->isVisible());
    EXPECT_TRUE(receipt->testAttribute(Qt::WA_TransparentForMouseEvents));
    main.advance(1.5);
    EXPECT_TRUE(receipt->isVisible());
    main.advance(0.2);
    EXPECT_FALSE(receipt->isVisible());

    host->showMarkerReceipt("第一条", false);
    main.advance(1);
    host->showMarkerReceipt("未能标记", true);
    EXPECT_EQ(receipt->text(), QString("未能标记"));
    main.advance(2.9);
    EXPECT_TRUE(receipt->isVisible());
    main.advance(0.2);
    EXPECT_FALSE(receipt->isVisible());
}

TEST(WorkMarkerReceiptPlacementTest, CentredBelowTheTopOfThePointersScreen) {
    const std::vector<AmbrelScreen> screens{primary, second};
    EXPECT_EQ(WorkMarkerReceiptPanel::placement(screens, {100, 100}), QPointF(720 - 170, 24 + 20));
    EXPECT_EQ(WorkMarkerReceiptPanel::placement(screens, {2000, 500}), QPointF(1440 + 640 - 170, 20));
    EXPECT_EQ(WorkMarkerReceiptPanel::placement(screens, {-9, -9}), QPointF(720 - 170, 24 + 20));
    EXPECT_FALSE(WorkMarkerReceiptPanel::placement({}, {0, 0}));
}

TEST(PanelRootViewTest, MorphLayersFadeAndTakeThePointerOnlyWhenMostlyOpaque) {
    EXPECT_EQ(AmbrelRootView::capsuleLayerOpacity(0), 1);
    EXPECT_EQ(AmbrelRootView::expandedLayerOpacity(0), 0);
    EXPECT_EQ(AmbrelRootView::capsuleLayerOpacity(0.3), 0);
    EXPECT_EQ(AmbrelRootView::expandedLayerOpacity(0.88), 1);
    EXPECT_EQ(AmbrelRootView::expandedLayerOpacity(1), 1);
    for (double e = 0.15; e <= 0.74; e += 0.01) {
        EXPECT_FALSE(AmbrelRootView::capsuleLayerTakesPointer(e) || AmbrelRootView::expandedLayerTakesPointer(e)) << e;
    }
    EXPECT_TRUE(AmbrelRootView::capsuleLayerTakesPointer(0));
    EXPECT_TRUE(AmbrelRootView::expandedLayerTakesPointer(1));
    EXPECT_EQ(AmbrelRootView::expandedLayerSize({10, 400}), QSizeF(1, 384));
}

TEST(PanelRootViewTest, CardsWithNothingToShowFallBackToTheCapsule) {
    AmbrelPanelState state;
    EXPECT_EQ(AmbrelRootView::shownSurface(Surface::suggestion, state, true), Surface::capsule);
    EXPECT_EQ(AmbrelRootView::shownSurface(Surface::returnBriefing, state, true), Surface::capsule);
    state.returnBriefingCards.resize(1);
    EXPECT_EQ(AmbrelRootView::shownSurface(Surface::returnBriefing, state, false), Surface::capsule);
    EXPECT_EQ(AmbrelRootView::shownSurface(Surface::returnBriefing, state, true), Surface::returnBriefing);
    EXPECT_EQ(AmbrelRootView::shownSurface(Surface::workRadar, state, false), Surface::workRadar);
}

TEST_F(SurfaceHostTest, RendersTheCapsuleAndTheRadarWithOneHeaderOrb) {
    make().start(true, true);
    run();
    AmbrelRootView& root = controller().rootView();
    EXPECT_TRUE(root.persistentOrb()->isVisible());
    ASSERT_TRUE(root.orbBounds());
    EXPECT_EQ(root.orbBounds()->size(), QSizeF(32, 32));
    savePanelRender(root.grab().toImage(), "root-capsule.png");
    host->showWorkItems();
    run();
    ASSERT_TRUE(root.orbBounds());
    EXPECT_LT(root.orbBounds()->top(), 80);  // in the radar's header
    savePanelRender(root.grab().toImage(), "root-radar.png");
}

quenby::AmbrelSuggestion briefingCard(const std::string& title, const std::string& message = "继续整理",
                                      std::vector<quenby::Uuid> items = {}) {
    quenby::AmbrelSuggestion card;
    card.relatedWorkItemIDs = std::move(items);
    card.id = quenby::Uuid::random();
    card.kind = quenby::AmbrelSuggestionKind::workdayStart;
    card.title = title;
    card.message = message;
    return card;
}

TEST(ReturnBriefingWindowSizeTest, OverviewRowsOrTheOpenCardClamped) {
    panelApplication();  // the estimate measures text
    using Metrics = ReturnBriefingLayoutMetrics;
    AmbrelPanelState state;
    state.returnBriefingCards = {briefingCard("一"), briefingCard("二"), briefingCard("三")};
    EXPECT_EQ(returnBriefingWindowSize(state, std::nullopt), QSizeF(Metrics::overviewWidth, Metrics::overviewHeight(3)));

    state.selectedReturnBriefingID = state.returnBriefingCards[1].id;
    struct Case {
        std::optional<double> measured;
        double height;
    };
    for (const Case& c : {Case{300, 300 + Metrics::measuredDetailChromeHeight}, Case{100, Metrics::minimumDetailHeight},
                          Case{5000, Metrics::maximumDetailHeight}}) {
        SCOPED_TRACE(*c.measured);
        EXPECT_EQ(returnBriefingWindowSize(state, c.measured), QSizeF(Metrics::detailWidth, c.height));
    }
    // Unmeasured: an estimate that grows with the card's text, within the limits.
    const double shortCard = returnBriefingWindowSize(state, std::nullopt).height();
    std::string longMessage;
    for (int i = 0; i < 60; ++i) longMessage += "继续核对预算表里的每一项，";
    state.returnBriefingCards[1].message = longMessage;
    const double longCard = returnBriefingWindowSize(state, std::nullopt).height();
    EXPECT_GE(shortCard, Metrics::minimumDetailHeight);
    EXPECT_GT(longCard, shortCard);
    EXPECT_LE(longCard, Metrics::maximumDetailHeight);

    // A selection that is not among the cards shows the overview.
    state.selectedReturnBriefingID = quenby::Uuid::random();
    EXPECT_EQ(returnBriefingWindowSize(state, 300).width(), Metrics::overviewWidth);
}

TEST_F(SurfaceHostTest, AReadyReturnBriefingShowsItsViewAtTheOverviewSize) {
    const auto budget = workItem("整理季度预算");
    const auto review = workItem("回复设计评审");
    store.saveSnapshot(snapshotOf({budget, review}));
    make().start(true, true);
    run();
    host->model().setReturnPresentationReady(true);
    host->model().presentReturnBriefing(
        {briefingCard("整理季度预算", "继续整理", {budget.id}), briefingCard("回复设计评审", "回复", {review.id})},
        "workday_start");
    run();
    ASSERT_EQ(host->model().state().surface, Surface::returnBriefing);
    EXPECT_TRUE(windowVisible());
    auto* view = dynamic_cast<ReturnBriefingView*>(controller().rootView().content());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(controller().windowFrame().size(),
              QSizeF(ReturnBriefingLayoutMetrics::overviewWidth, ReturnBriefingLayoutMetrics::overviewHeight(2)));
}

// Ten seconds without input rest every orb of the panel until input comes
// back. The desktop tells both moments; the host asks it on no timer, and
// listens only while the panel shows.
TEST_F(SurfaceHostTest, OrbsRestWhileNobodyUsesTheDesktop) {
    probe.clock = &clock;
    probe.lastInputAt = clock.now();
    make().start(true, true);
    run();
    AmbrelRootView& root = controller().rootView();
    AmbrelFieldMark& orb = *root.persistentOrb();
    ASSERT_TRUE(orb.isVisible());
    // Every orb on screen (a hidden one takes the state when it is shown).
    auto allRest = [&](bool resting) {
        int shown = 0;
        for (AmbrelFieldMark* mark : root.findChildren<AmbrelFieldMark*>()) {
            if (!mark->isVisible()) continue;
            ++shown;
            if (mark->isResting() != resting || mark->isTicking() == resting) return false;
        }
        return shown > 0;
    };
    // The desktop tells its observers; the news reaches the host on the main thread.
    auto desktopTells = [&] {
        probe.publish();
        main.runUntilIdle();
    };
    EXPECT_FALSE(host->isResting());
    EXPECT_TRUE(orb.isTicking());
    ASSERT_EQ(probe.observers.size(), 1u);
    EXPECT_EQ(probe.observers.begin()->second.seconds, AmbrelSurfaceHost::restAfterIdleSeconds);

    main.advance(9.9);
    desktopTells();
    EXPECT_FALSE(host->isResting());
    main.advance(0.1);
    desktopTells();
    EXPECT_TRUE(host->isResting());
    EXPECT_TRUE(allRest(true));

    // Input the desktop has not told of yet changes nothing: nothing polls.
    probe.clock = nullptr;
    probe.idle = 0.2;
    main.advance(30);
    EXPECT_TRUE(host->isResting());
    probe.idle = 30;

    // Opened while resting: the radar's orbs rest from the start.
    host->showWorkItems();
    run();
    ASSERT_EQ(controller().renderedSurface(), Surface::workRadar);
    EXPECT_TRUE(allRest(true));

    probe.idle = 0.2;  // input again
    desktopTells();
    EXPECT_FALSE(host->isResting());
    EXPECT_TRUE(allRest(false));
    EXPECT_TRUE(orb.isTicking());

    // A desktop that cannot tell never rests the orbs.
    probe.idle = 60;
    desktopTells();
    ASSERT_TRUE(host->isResting());
    probe.idle = std::nullopt;
    desktopTells();
    EXPECT_FALSE(host->isResting());

    // Off screen the host stops listening; back on screen it answers at once.
    host->model().collapse();
    run();
    host->hide();
    run();
    ASSERT_FALSE(windowVisible());
    EXPECT_TRUE(probe.observers.empty());
    probe.idle = 60;
    main.advance(5);
    EXPECT_FALSE(host->isResting());
    host->show();
    run();
    EXPECT_TRUE(host->isResting());
    EXPECT_TRUE(allRest(true));
    EXPECT_EQ(probe.observers.size(), 1u);

    // Gone: the desktop has nobody left to tell.
    host.reset();
    EXPECT_TRUE(probe.observers.empty());
}

}  // namespace
}  // namespace ambrel::testing

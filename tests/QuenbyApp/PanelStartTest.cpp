#include <gtest/gtest.h>

#include "AppModelTestSupport.h"

using namespace quenby;
using namespace quenby::app;
using namespace quenby::app::model_testing;

namespace {

struct PanelStartTest : AppModelFixture {
    PanelStartTest() { withSurface = true; }
};

TEST_F(PanelStartTest, TheDelayedStartRunsOncePerProcess) {
    build();
    run();
    model->scheduleAmbrelSurfaceStart();
    main.advance(0.3);
    model->scheduleAmbrelSurfaceStart();  // a second window shown within the delay
    main.advance(0.19);
    EXPECT_TRUE(surface.calls.empty());
    EXPECT_FALSE(model->hasStartedAmbrelSurface());
    main.advance(0.02);
    EXPECT_EQ(surface.calls, (Journal{"start(capsule, cards)"}));
    EXPECT_TRUE(model->hasStartedAmbrelSurface());

    model->scheduleAmbrelSurfaceStart();  // the window closed and shown again later
    main.advance(5);
    EXPECT_EQ(surface.calls.size(), 1u);
}

TEST_F(PanelStartTest, SavedPreferencesReachTheStart) {
    defaults.set(AppModel::kShowAmbrelKey, false);
    defaults.set(AppModel::kRecommendationsKey, false);
    build();
    run();
    EXPECT_FALSE(model->isAmbrelVisible());
    model->scheduleAmbrelSurfaceStart();
    main.advance(0.5);
    EXPECT_EQ(surface.calls, (Journal{"start(no capsule, no cards)"}));
}

TEST_F(PanelStartTest, SwitchingTheCapsule) {
    struct Case {
        const char* name;
        bool startedFirst;
        bool visible;
        Journal calls;  // after the switch and one more second
    };
    const std::vector<Case> cases = {
        // Before any start, hiding only stores the choice; the pending start starts without the capsule.
        {"hide before start", false, false, {"start(no capsule, cards)"}},
        // Showing cancels the pending start and starts at once.
        {"show before start", false, true, {"start(capsule, cards)", "show"}},
        {"hide after start", true, false, {"start(capsule, cards)", "hide"}},
        {"show after start", true, true, {"start(capsule, cards)", "show"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        surface.calls.clear();
        model.reset();
        defaults.set(AppModel::kShowAmbrelKey, true);
        build();
        run();
        model->scheduleAmbrelSurfaceStart();
        if (c.startedFirst) main.advance(0.5);
        model->setAmbrelVisible(c.visible);
        main.advance(1);
        EXPECT_EQ(surface.calls, c.calls);
        EXPECT_EQ(model->isAmbrelVisible(), c.visible);
        EXPECT_EQ(defaults.boolValue(AppModel::kShowAmbrelKey, !c.visible), c.visible);
        EXPECT_TRUE(model->hasStartedAmbrelSurface());
    }
}

TEST_F(PanelStartTest, RecoveryShowsAStartedPanelTheSavedPreferenceWants) {
    defaults.set(AppModel::kShowAmbrelKey, false);
    build();
    run();
    model->recoverRuntimeAfterInterruption();
    run();
    EXPECT_TRUE(surface.calls.empty());  // never started: recovery leaves it alone

    model->scheduleAmbrelSurfaceStart();
    main.advance(0.5);
    defaults.set(AppModel::kShowAmbrelKey, true);  // chosen elsewhere while this model held "hidden"
    model->recoverRuntimeAfterInterruption();
    run();
    EXPECT_EQ(surface.calls, (Journal{"start(no capsule, cards)", "show"}));
    EXPECT_TRUE(model->isAmbrelVisible());
    model->recoverRuntimeAfterInterruption();
    run();
    EXPECT_EQ(surface.calls.size(), 2u);
}

TEST_F(PanelStartTest, MarkerReceiptsAndTheWorkListGoThroughThePanel) {
    withMarkers = true;
    captureWorkMarker = [&](Timestamp at, markers::WorkMarkerStore& target, CaptureMarkerRecorder::Completion done) {
        auto marker = markers::WorkMarker::make(Uuid::random(), at, at, std::nullopt, std::nullopt, {});
        target.insert(marker);
        done(marker);
    };
    build();
    bool presenterCalled = false;
    model->setMarkerReceiptPresenter([&](const std::string&, bool) { presenterCalled = true; });
    while (!markerHotKey.pending.empty()) markerHotKey.answerNext();
    run();
    markerHotKey.press();
    run();
    ASSERT_TRUE(model->markers()->canShowWork());
    model->markers()->showWork();
    EXPECT_EQ(surface.calls, (Journal{"receipt 已标记此刻", "showWorkItems"}));
    EXPECT_FALSE(presenterCalled);
}

}  // namespace

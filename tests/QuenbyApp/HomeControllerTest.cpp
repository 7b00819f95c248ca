#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "AppModelTestSupport.h"
#include "HeldJobs.h"
#include "QuenbyApp/home/AmbrelHomeController.h"
#include "QuenbyApp/period/PeriodTimelineRows.h"
#include "QuenbyApp/period/WorkHomeCalendar.h"
#include "QuenbyCore/activework/store/ActiveWorkHomeState.h"
#include "QuenbyCore/capture/ActivityUsageStore.h"
#include "QuenbyCore/events/SegmentStore.h"
#include "QuenbyCore/foundation/LocalTimeZone.h"
#include "support/SourcePath.h"

using namespace quenby;
using namespace quenby::app;
using namespace quenby::app::model_testing;

namespace {

using Mode = AmbrelPeriodPresentation::Mode;

struct HomeControllerTest : AppModelFixture {
    HeldJobs held{clock};
    ActivityUsageStore usage{dir / "usage", clock, center};
    SegmentStore segments{dir / "events", 600, clock};

    HomeControllerTest() {
        withMemoryStore = true;
        jobs = &held;
    }

    void buildHome(std::optional<bool> runtimeOn = true) {
        build(runtimeOn);
        controller();
        settle();
    }
    AmbrelHomeController& controller() { return model->homeController(); }
    AmbrelHomePresentation& home() { return controller().presentation(); }
    AmbrelPeriodPresentation& period() { return *home().period(); }
    // Runs the main scheduler and every job until nothing is left to do now.
    void settle() {
        for (;;) {
            run();
            if (held.count() == 0) return;
            held.runAll();
        }
    }
    void writeSnapshot() {
        std::filesystem::create_directories(activeWork.rootURL());
        std::filesystem::copy_file(quenby::testing::fixture("activework/active-work.json"), activeWork.snapshotURL(),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    void write(const std::filesystem::path& file, const std::string& text) {
        std::filesystem::create_directories(file.parent_path());
        writeFileAtomically(file, text);
    }
    MemoryResource memoryAt(Timestamp start) {
        MemoryResource::Fields f;
        f.id = Uuid::random();
        f.createdAt = start.addingSeconds(600);
        f.windowStartedAt = start;
        f.windowEndedAt = start.addingSeconds(600);
        f.granularity = MemoryGranularity::tenMinutes;
        f.eventCount = 3;
        f.title = "T";
        f.markdown = "body";
        return MemoryResource(f);
    }
};

TEST_F(HomeControllerTest, ABurstOfStoreNotificationsGivesOneRefreshAfterTheLast) {
    buildHome();
    main.advance(1);
    settle();
    ASSERT_EQ(held.count(), 0u);

    struct Case {
        const char* name;
        std::string notification;
        std::string object;
        size_t refreshes;
    };
    const Case cases[] = {
        {"the model's active-work store", notifications::activeWorkStoreDidChange, activeWork.rootURL().string(), 1},
        {"the model's memory store", notifications::memoryStoreDidChange, memoryStore.rootURL().string(), 1},
        {"another folder", notifications::activeWorkStoreDidChange, (dir / "elsewhere").string(), 0},
        {"no object", notifications::activeWorkStoreDidChange, "", 0},
        {"the memory store's path for the active-work store", notifications::activeWorkStoreDidChange,
         memoryStore.rootURL().string(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 10; ++i) {
            center.post(c.notification, c.object);
            if (i < 9) main.advance(0.01);
        }
        main.advance(0.149);
        EXPECT_EQ(held.count(), 0u);
        main.advance(0.002);
        EXPECT_EQ(held.count(), c.refreshes);
        main.advance(1);
        EXPECT_EQ(held.count(), c.refreshes);
        settle();
        main.advance(1);
        settle();
    }
}

TEST_F(HomeControllerTest, OnlyTheNewestRefreshWrites) {
    writeSnapshot();
    buildHome();
    int finished = 0;
    home().refresh([&] { ++finished; });
    home().refresh([&] { ++finished; });
    ASSERT_EQ(held.count(), 2u);
    // The second load reads the sound snapshot; the first, finishing last,
    // would have failed on a damaged one.
    held.runAt(1);
    write(activeWork.snapshotURL(), "{");
    held.runAt(0);
    settle();
    EXPECT_EQ(finished, 2);
    EXPECT_EQ(period().data().currentItems.size(), 2u);
    EXPECT_EQ(period().data().issue, std::nullopt);
}

TEST_F(HomeControllerTest, AFailedLoadKeepsTheItemsUntilASuccessRestoresTheStoresIssue) {
    writeSnapshot();
    write(activeWork.historyURL(), "not json");
    buildHome();
    const auto refresh = [&] {
        home().refresh();
        settle();
    };

    refresh();
    ASSERT_EQ(period().data().currentItems.size(), 2u);
    EXPECT_EQ(period().data().issue, ActiveWorkHomeState::unreadableHistoryIssue);

    main.advance(60);
    write(activeWork.snapshotURL(), "{");
    refresh();
    EXPECT_EQ(period().data().currentItems.size(), 2u);
    EXPECT_EQ(period().data().issue, AmbrelHomeController::unreadableIssue);
    EXPECT_EQ(period().data().now, clock.now());

    writeSnapshot();
    refresh();
    EXPECT_EQ(period().data().currentItems.size(), 2u);
    EXPECT_EQ(period().data().issue, ActiveWorkHomeState::unreadableHistoryIssue);
}

TEST_F(HomeControllerTest, AnUnreadableMemoryIndexLeavesNoMemoryStart) {
    writeSnapshot();
    const Timestamp start = clock.now().addingSeconds(-40 * 86400);
    memoryStore.save(memoryAt(start));
    buildHome();
    home().refresh();
    settle();
    EXPECT_EQ(period().data().memoryStart, start);

    write(memoryStore.indexURL(), "not json");
    home().refresh();
    settle();
    EXPECT_EQ(period().data().memoryStart, std::nullopt);
    EXPECT_EQ(period().data().currentItems.size(), 2u);
}

TEST_F(HomeControllerTest, AGoneCallerOrControllerDropsTheResults) {
    writeSnapshot();
    buildHome();
    auto caller = std::make_shared<int>(0);
    bool called = false;
    home().refresh(std::weak_ptr<const void>(caller), [&] { called = true; });
    caller.reset();
    settle();
    EXPECT_FALSE(called);
    EXPECT_TRUE(period().data().currentItems.empty());

    // A hook kept past the model does nothing.
    const auto hook = home().onRefresh;
    const auto action = home().onAction;
    model.reset();
    hook([&] { called = true; });
    action({WorkHomeAction::Kind::toggleRuntime, {}});
    EXPECT_FALSE(called);
}

TEST_F(HomeControllerTest, ASwitchToTheWeekMidRefreshStoresNothingUnderTheWeek) {
    usageStore = &usage;
    segmentStore = &segments;
    buildHome();
    main.advance(0.05);  // the first usage refresh, for today
    ASSERT_EQ(held.count(), 1u);
    const std::string dayKey = period().usageKey();

    period().setMode(Mode::week);
    const std::string weekKey = period().usageKey();
    ASSERT_NE(dayKey, weekKey);
    held.runAll();  // the day's report comes back after the switch
    run();
    held.runAll();  // and so does its review
    run();
    EXPECT_EQ(period().storedUsageKey(), std::nullopt);
    EXPECT_FALSE(period().storedUsage());
    EXPECT_EQ(period().storedWorkReviewKey(), std::nullopt);
    EXPECT_FALSE(period().storedWorkReview());

    main.advance(0.05);
    settle();
    EXPECT_EQ(period().storedUsageKey(), weekKey);
    EXPECT_TRUE(period().storedUsage());
    EXPECT_EQ(period().storedWorkReviewKey(), weekKey);
    EXPECT_TRUE(period().storedWorkReview());

    // A usage notification of the model's store loads again, once.
    for (int i = 0; i < 3; ++i) center.post(notifications::activityUsageDidChange, usage.rootURL().string());
    main.advance(0.15);
    EXPECT_EQ(held.count(), 1u);
}

// The page reads the period's memories and leaves its loading state while an
// agent's run is still open: the load waits for no agent job, and the card as
// the timeline view draws it at the last change is the loaded one, with no
// later change (a minute's tick, a store notification) needed to show it.
TEST_F(HomeControllerTest, TheReviewLoadsAndShowsWhileAnAgentRunIsHeldOpen) {
    usageStore = &usage;
    segmentStore = &segments;
    offerReadyAgent(true);
    // Three hours into today's logical day, with a memory of its second hour.
    const std::string zone = LocalTimeZone::current();
    const AmbrelPeriodPresentation today(
        WorkPeriodData(clock.now(), std::nullopt, {}, std::nullopt, std::nullopt, zone));
    const Timestamp dayStart = WorkHomeCalendar::date(today.start(), 4, zone);
    clock.set(dayStart.addingSeconds(3 * 3600));
    memoryStore.save(memoryAt(dayStart.addingSeconds(3600)));
    build();
    settle();  // the model's start-up; its memory pass finds nothing to do

    struct Seen {
        bool agentWorking = false;
        std::optional<WorkTimelineCard> drawn;  // at the last change of the period
        size_t rows = 0;
    };
    std::optional<Seen> seen;
    uint64_t observer = 0;
    memory.beforeSummary = [&](const MemoryWindow&) {
        // The agent's run is open until this returns: the page opens and loads meanwhile.
        AmbrelPeriodPresentation& shown = period();
        Seen now;
        observer = shown.addChangeObserver(
            [&shown, &now] { now.drawn = workTimeline::card(shown, timeline(shown), workTimeline::pageStep); });
        main.advance(AmbrelHomeController::periodDebounce);
        settle();
        now.agentWorking = model->agents().isAgentWorking();
        if (shown.storedWorkReview()) now.rows = shown.storedWorkReview()->rows.size();
        shown.removeChangeObserver(observer);
        seen = now;
    };
    model->memory()->summarizeRecent(10, false, [] {});
    ASSERT_TRUE(model->agents().isAgentWorking());
    settle();

    ASSERT_TRUE(seen) << "the agent's run never started";
    EXPECT_TRUE(seen->agentWorking);
    EXPECT_EQ(seen->rows, 1u);
    ASSERT_TRUE(seen->drawn);
    EXPECT_TRUE(seen->drawn->reviewLoaded);
    EXPECT_EQ(seen->drawn->countsFirst, "1 段工作记忆");
    EXPECT_FALSE(seen->drawn->rows.empty());
}

// The minute's tick reads no store: the live window's end follows the clock
// from the stored report, new usage comes with the store's notification. A
// new day does reload.
TEST_F(HomeControllerTest, TheMinuteTickReadsNothing) {
    usageStore = &usage;
    segmentStore = &segments;
    buildHome();
    main.advance(0.05);
    settle();
    ASSERT_TRUE(period().storedUsage());
    const std::string zone = period().data().timeZoneID;
    for (int minute = 1; minute <= 3; ++minute) {
        period().advanceClock(period().data().now.addingSeconds(60), zone);
        main.advance(0.2);
        EXPECT_EQ(held.count(), 0u) << minute;
    }
    // A day later the selection moves to the new day, which loads its usage.
    period().advanceClock(period().data().now.addingSeconds(86400), zone);
    main.advance(0.05);
    EXPECT_EQ(held.count(), 1u);
}

// A change of the followed zone is read at once, not at the next minute's
// tick: today, the selection and the shown day's hours move with it, and the
// day's usage is read again for its new hours.
TEST_F(HomeControllerTest, AZoneChangeReachesTheReviewAtOnce) {
    struct Restore {
        std::string zone = LocalTimeZone::current();
        ~Restore() { LocalTimeZone::follow(zone); }
    } restore;
    ASSERT_TRUE(LocalTimeZone::follow("Asia/Shanghai"));
    clock.set(*parseISO8601("2025-03-30T21:00:00Z"));  // 05:00 on the 31st in Shanghai
    usageStore = &usage;
    segmentStore = &segments;
    buildHome();
    main.advance(0.05);
    settle();
    ASSERT_EQ(period().todayKey(), "2025-03-31");
    ASSERT_EQ(held.count(), 0u);

    const struct {
        const char* zone;
        const char* today;
        size_t reads;
    } cases[] = {
        {"America/Los_Angeles", "2025-03-30", 1},  // 14:00 on the 30th
        {"America/Denver", "2025-03-30", 1},       // the same day, an hour earlier
        {"America/Denver", "2025-03-30", 0},       // told again: nothing moved
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        ASSERT_TRUE(LocalTimeZone::follow(c.zone));
        center.post(LocalTimeZone::didChange);
        run();
        EXPECT_EQ(period().data().timeZoneID, c.zone);
        EXPECT_EQ(period().todayKey(), c.today);
        EXPECT_EQ(period().selectedDate(), c.today);
        EXPECT_EQ(WorkHomeCalendar::date(period().start(), 4, period().data().timeZoneID),
                  WorkHomeCalendar::date(c.today, 4, c.zone));
        main.advance(0.05);
        EXPECT_EQ(held.count(), c.reads);
        settle();
    }
}

TEST_F(HomeControllerTest, ThePresentationMirrorsEachRunStateAndAnnouncesOnlyChanges) {
    struct Case {
        const char* name;
        std::optional<bool> runtimeOn;
        bool readyAgent;
        WorkHomeRuntime expected;
    };
    const Case cases[] = {
        {"never chosen", std::nullopt, true, WorkHomeRuntime::needsSetup},
        {"running", true, true, WorkHomeRuntime::running},
        {"waiting for the connection", true, false, WorkHomeRuntime::connectionIssue},
        {"switched off", false, true, WorkHomeRuntime::paused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults.remove(AmbrelRuntime::enabledDefaultsKey);
        offerReadyAgent(c.readyAgent);
        buildHome(c.runtimeOn);
        EXPECT_NE(home().period(), nullptr);
        EXPECT_EQ(home().runtime(), c.expected);
        EXPECT_EQ(home().statusTitle(), model->statusLabel());
        EXPECT_EQ(home().statusDetail(), model->runtimeDetail());
        EXPECT_EQ(home().isEnabled(), model->runtimeEnabled());

        int announced = 0;
        home().addChangeObserver([&] { ++announced; });
        model->showErrorMessage("x");  // a model change that leaves the run state alone
        settle();
        controller().synchronizeRuntime();
        EXPECT_EQ(announced, 0);
        model.reset();
    }
}

// Nothing is recorded while the saved privacy rules cannot be read: the home
// page says so, and what to do, until the default rules are chosen.
TEST_F(HomeControllerTest, UnreadablePrivacyRulesAreTheStatusUntilMended) {
    capture.rulesKnown = false;
    buildHome();
    EXPECT_EQ(home().runtime(), WorkHomeRuntime::connectionIssue);
    EXPECT_EQ(home().statusTitle(), "隐私规则待恢复");
    EXPECT_EQ(home().statusDetail(), RuntimeStatusText::kPrivacyRulesUnreadableDetail);
    EXPECT_NE(home().statusDetail().find("恢复默认规则"), std::string::npos) << "says what to do";
    model->restoreDefaultObservationSettings();
    settle();
    EXPECT_NE(home().statusTitle(), "隐私规则待恢复");
    EXPECT_EQ(home().statusDetail(), model->runtimeDetail());
}

TEST_F(HomeControllerTest, SwitchingOffWhileCaptureSavesShowsPausingThenPaused) {
    buildHome();
    std::vector<WorkHomeRuntime> states;
    std::vector<std::string> titles;
    home().addChangeObserver([&] {
        if (states.empty() || states.back() != home().runtime()) states.push_back(home().runtime());
        if (titles.empty() || titles.back() != home().statusTitle()) titles.push_back(home().statusTitle());
    });
    model->setRuntimeEnabled(false);
    run();  // the mirror follows; capture's writes are still pending
    EXPECT_EQ(home().runtime(), WorkHomeRuntime::pausing);
    EXPECT_EQ(home().statusTitle(), "正在收尾");
    settle();
    EXPECT_EQ(states, (std::vector<WorkHomeRuntime>{WorkHomeRuntime::pausing, WorkHomeRuntime::paused}));
    EXPECT_EQ(titles.back(), "已暂停");
    EXPECT_EQ(home().statusDetail(), model->runtimeDetail());
}

TEST_F(HomeControllerTest, ToggleRuntimeFlipsTheRunSwitchBothWays) {
    buildHome();
    ASSERT_TRUE(home().isEnabled());
    home().act({WorkHomeAction::Kind::toggleRuntime, {}});
    EXPECT_FALSE(runtime->isEnabled());
    EXPECT_FALSE(home().isEnabled());
    settle();
    EXPECT_EQ(home().runtime(), WorkHomeRuntime::paused);
    home().act({WorkHomeAction::Kind::toggleRuntime, {}});
    EXPECT_TRUE(runtime->isEnabled());
    EXPECT_TRUE(home().isEnabled());
    EXPECT_NE(home().runtime(), WorkHomeRuntime::paused);
    // Requests without a sender here change nothing.
    home().act({WorkHomeAction::Kind::complete, "item"});
    home().act({WorkHomeAction::Kind::refreshBrief, {}});
    EXPECT_TRUE(runtime->isEnabled());
}

TEST_F(HomeControllerTest, ShowCurrentStartsAPanelNotYetStartedWithTheSavedChoicesThenOpensTheRadar) {
    withSurface = true;
    defaults.set(AppModel::kShowAmbrelKey, false);
    buildHome();
    model->scheduleAmbrelSurfaceStart();
    home().act({WorkHomeAction::Kind::showCurrent, {}});
    EXPECT_EQ(surface.calls, (Journal{"start(no capsule, cards)", "showWorkItems"}));
    main.advance(1);  // the delayed start was dropped
    EXPECT_EQ(surface.calls.size(), 2u);
    EXPECT_TRUE(model->hasStartedAmbrelSurface());

    home().act({WorkHomeAction::Kind::showCurrent, {}});
    EXPECT_EQ(surface.calls, (Journal{"start(no capsule, cards)", "showWorkItems", "showWorkItems"}));
}

}  // namespace

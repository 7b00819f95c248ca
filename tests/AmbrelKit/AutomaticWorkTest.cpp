#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "DeliveryHarness.h"
#include "QuenbyCore/foundation/NotificationCenter.h"
#include "QuenbyPlatform/InotifyFolderWatcher.h"

namespace ambrel::testing {
namespace {

class AutomaticWork : public DeliveryHarness {
protected:
    size_t refreshes() const { return engine.forcedCalls.size(); }
    void scriptRefreshes(int count) {
        for (int i = 0; i < count; ++i) engine.script.push_back([this] { return resultOf(snapshotOf(items)); });
    }
    void setDesktopAvailable(bool value) {
        desktopAvailable = value;
        center.post(notifications::automaticWorkAvailabilityChanged);
        run();
    }
};

TEST_F(AutomaticWork, TenMemoryFolderChangesOnARealWatchGiveOneRefresh20SecondsAfterTheLast) {
    // Counts the reports of the real watch, so the test knows when the kernel's events arrived.
    std::atomic<int> reported = 0;
    auto inotify = quenby::platform::InotifyFolderWatcher::factory(main);
    watcherFactory = [&](const std::filesystem::path& folder, std::function<void()> onChange) {
        return inotify(folder, [&reported, onChange = std::move(onChange)] {
            ++reported;
            onChange();
        });
    };
    scriptRefreshes(2);
    startDelivery();
    const size_t before = refreshes();
    const auto folder = dir / "memories";
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    for (int i = 0; i < 10; ++i) {
        std::ofstream(folder / ("memory-" + std::to_string(i) + ".md")) << "m";  // created, then closed
        // The watch's thread posts the kernel's events; deliver them as they come.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (reported < 2 * (i + 1) && std::chrono::steady_clock::now() < deadline) {
            main.runUntilIdle();
            std::this_thread::yield();
        }
        ASSERT_EQ(reported, 2 * (i + 1));
        advance(1.5);
    }
    EXPECT_EQ(refreshes(), before);
    advance(20 - 1.5 - 0.01);
    EXPECT_EQ(refreshes(), before);
    advance(0.01);
    EXPECT_EQ(refreshes(), before + 1);
    advance(60);
    EXPECT_EQ(refreshes(), before + 1);
}

TEST_F(AutomaticWork, AChangeDuringARefreshWaitsForItToEnd) {
    scriptRefreshes(1);
    startDelivery();
    const size_t before = refreshes();
    watcher->onChange();
    // The refresh job is held on the store side: the reload waits in the write chain.
    engine.script.push_back([this] { return resultOf(snapshotOf(items)); });
    engine.script.push_back([this] { return resultOf(snapshotOf(items)); });
    model->refreshActiveWork(true);
    main.runUntilIdle();  // the refresh ran; its reload waits for the store worker
    ASSERT_TRUE(state().isRefreshing);
    main.advance(20);
    main.advance(2);
    EXPECT_EQ(refreshes(), before + 1);  // only the forced one
    run();  // the reload ends the refresh
    EXPECT_FALSE(state().isRefreshing);
    main.advance(2);  // the next poll finds it ended
    run();
    EXPECT_EQ(refreshes(), before + 2);
}

TEST_F(AutomaticWork, RuntimeOffClearsWithProductPausedAndStopsEverything) {
    scriptRefreshes(2);
    startDelivery();
    ASSERT_TRUE(model->isAutomaticWorkScheduled());
    ASSERT_TRUE(model->sessionMonitor());
    const AmbrelSuggestion queued = returnCard();
    model->enqueueRecommendation(pending(queued), "queued_behind_pending_recommendation");
    watcher->onChange();
    run();
    ASSERT_TRUE(model->isSmartRefreshPending());
    receipts.cancels = 0;

    runtime->setEnabled(false);
    run();
    EXPECT_EQ(reasonsFor(queued.id).back(), "product_paused");
    EXPECT_EQ(state().queuedRecommendationCount, 0);
    EXPECT_FALSE(model->isAutomaticWorkScheduled());
    EXPECT_FALSE(model->isSmartRefreshPending());
    EXPECT_FALSE(model->sessionMonitor());
    EXPECT_FALSE(model->needsLaunchReturnCheck());
    EXPECT_GE(receipts.cancels, 1);
    const size_t before = refreshes();
    watcher->onChange();  // schedules nothing while off
    advance(400);
    EXPECT_EQ(refreshes(), before);

    // Back on: the loops restart and a refresh follows 20 s later.
    runtime->setEnabled(true);
    run();
    EXPECT_TRUE(model->isAutomaticWorkScheduled());
    EXPECT_TRUE(model->sessionMonitor());
    advance(19.9);
    EXPECT_EQ(refreshes(), before);
    advance(0.1);
    EXPECT_EQ(refreshes(), before + 1);
}

TEST_F(AutomaticWork, AnOperationOnlyNotificationChangesNothing) {
    startDelivery();
    const auto* monitor = model->sessionMonitor();
    const auto traces = model->presentationState().recommendationTraces.size();
    const Uuid operation = runtime->beginOperation(true);
    runtime->finishOperation(operation);
    run();
    EXPECT_EQ(model->sessionMonitor(), monitor);
    EXPECT_EQ(model->presentationState().recommendationTraces.size(), traces);
}

TEST_F(AutomaticWork, WithdrawingTheAuthorisationClearsAndStopsTheLoops) {
    startDelivery();
    const AmbrelSuggestion queued = returnCard();
    model->enqueueRecommendation(pending(queued), "queued_behind_pending_recommendation");
    runtime->setObservedContentAuthorized(false, std::nullopt);
    run();
    EXPECT_EQ(reasonsFor(queued.id).back(), "observed_content_not_authorized");
    EXPECT_FALSE(model->isAutomaticWorkScheduled());
    EXPECT_TRUE(model->sessionMonitor());  // the runtime itself is still on
}

// The session monitor's effective-usage samples reach the store's thread in
// batches, once a minute, and stopping sends the rest: the store ends with
// one unbroken interval from the first sample to the last.
TEST_F(AutomaticWork, UsageSamplesReachTheStoreOnceAMinute) {
    startDelivery();
    const Timestamp first = now().addingSeconds(-20);  // the monitor sampled when the panel started
    size_t posts = 0;
    for (int i = 0; i < 36; ++i) {  // three minutes of work
        probe.lastInputAt = now();
        main.advance(5);
        posts += storeWorker.pendingCount();
        run();
    }
    EXPECT_GE(posts, 3u);
    EXPECT_LE(posts, 4u);
    const Timestamp last = now();
    runtime->setEnabled(false);  // stops the monitor
    run();
    const auto intervals = store.loadEffectiveUsage().intervals;
    ASSERT_EQ(intervals.size(), 1u);
    EXPECT_LE(intervals.front().start.secondsSince(first), 5);
    EXPECT_EQ(intervals.front().end.wholeUnixSeconds(), last.wholeUnixSeconds());
}

TEST_F(AutomaticWork, TheReconciliationLoopRefreshesEvery300Seconds) {
    scriptRefreshes(3);
    startDelivery();
    const size_t before = refreshes();
    advance(300 - 20 - 0.1);  // the loop started with the panel, 20 s ago
    EXPECT_EQ(refreshes(), before);
    advance(0.1);
    EXPECT_EQ(refreshes(), before + 1);
    advance(300);
    EXPECT_EQ(refreshes(), before + 2);
}

TEST_F(AutomaticWork, AResumeAfter1800SecondsSchedulesTheLongResumeBriefingAndPresentsItWhenReady) {
    startDelivery();
    setDesktopAvailable(false);
    advance(1800);
    setDesktopAvailable(true);
    probe.lastInputAt = now();
    advance(2);
    EXPECT_EQ(state().surface, Surface::capsule);
    advance(1);  // 3 s of availability: the return is reported and the desktop is ready
    ASSERT_EQ(state().surface, Surface::returnBriefing);
    EXPECT_EQ(state().returnBriefingCards.size(), 2u);
    const auto reasons = sessionReasons();
    EXPECT_NE(std::ranges::find(reasons, "desktop_ready_after_3s"), reasons.end());
    std::vector<std::string> returns;
    for (const auto& t : model->presentationState().recommendationTraces) {
        if (t.source == "session_resume") returns.push_back(t.reason);
    }
    // Away since the last input, 20 s before the screen went off, until 3 s after it came back.
    EXPECT_EQ(returns, (std::vector<std::string>{"desktop_return_1823s_items_2"}));
    // Recorded once the window reports it seen.
    model->reportReturnBriefingPresentation(true, true);
    run();
    EXPECT_EQ(recordState(state().returnBriefingCards[1].id), AmbrelRecommendationDeliveryState::presented);
}

TEST_F(AutomaticWork, ResumesCloserThan30SecondsAreHandledOnce) {
    startDelivery();
    auto handled = [&] {
        int n = 0;
        for (const auto& t : model->presentationState().recommendationTraces) {
            n += t.reason.starts_with("desktop_return_");
        }
        return n;
    };
    model->handleSessionResume(900, now());
    advance(20);
    model->handleSessionResume(900, now());
    EXPECT_EQ(handled(), 1);
    advance(20);
    model->handleSessionResume(900, now());
    EXPECT_EQ(handled(), 2);
}

TEST_F(AutomaticWork, ASnapshotSuggestionAlreadyShownOrRepeatedIsTracedNotScheduled) {
    const AmbrelSuggestion shown = proactiveCard();
    startDelivery(shown);
    model->appendRecommendationTrace("memory_refresh", &shown, Outcome::presented, "input_pause_opportunity_reached",
                                     true);
    model->setRecommendationsEnabled(true);
    run();
    EXPECT_EQ(reasonsFor(shown.id).back(), "already_presented_without_new_reason");
    EXPECT_EQ(recordState(shown.id), AmbrelRecommendationDeliveryState::presented);
    EXPECT_FALSE(model->scheduledRecommendation());

    // The same recommendation under a new identity adds nothing new.
    AmbrelSuggestion repeat = shown;
    repeat.id = Uuid::random();
    engine.script.push_back([&] { return resultOf(snapshotOf(items, repeat)); });
    model->refreshActiveWork(true);
    run();
    EXPECT_EQ(reasonsFor(repeat.id), (std::vector<std::string>{"semantically_already_presented"}));
    EXPECT_FALSE(recordState(repeat.id));
}

TEST_F(AutomaticWork, RecommendationsSwitchedOffAndOn) {
    const AmbrelSuggestion suggestion = proactiveCard();
    startDelivery(suggestion);
    const AmbrelSuggestion queued = returnCard(Kind::longResume, 1);
    model->enqueueRecommendation(pending(queued), "queued_behind_pending_recommendation");
    const AmbrelSuggestion manual = returnCard(Kind::workdayStart, 1);
    model->present(manual, false, "manual_preview", "safe_moment_reached", false);

    model->setRecommendationsEnabled(false);
    run();
    EXPECT_EQ(reasonsFor(queued.id).back(), "recommendations_disabled");
    EXPECT_EQ(state().surface, Surface::capsule);  // the manual card closes too
    EXPECT_EQ(state().queuedRecommendationCount, 0);
    const size_t traces = model->presentationState().recommendationTraces.size();
    model->scheduleSessionSuggestion(2000, false, now());  // candidates are refused while off
    run();
    const auto& all = model->presentationState().recommendationTraces;
    ASSERT_GT(all.size(), traces);
    EXPECT_EQ(all.back().reason, "recommendations_disabled");

    // On again: the pipeline runs once on the current snapshot.
    model->setRecommendationsEnabled(true);
    run();
    bool rerun = false;
    for (const auto& t : model->presentationState().recommendationTraces) {
        rerun = rerun || t.source == "recommendations_enabled";
    }
    EXPECT_TRUE(rerun);
}

// An idle desktop repeats one input time (with a fraction of a second) at
// every sample; with no authorised agent nothing else saves, and the panel
// still keeps at most one staged change for it.
TEST_F(AutomaticWork, AnHourOfIdleSamplesStagesAtMostOneChange) {
    startDelivery();
    runtime->setObservedContentAuthorized(false, std::nullopt);
    run();
    probe.lastInputAt = now().addingSeconds(-0.4);
    for (int i = 0; i < 720; ++i) {
        advance(5);
        ASSERT_LE(model->stagedPresentationChangeCount(), 1u) << "after " << (i + 1) * 5 << " s";
    }
    ASSERT_TRUE(model->presentationState().lastUserActivityAt);
    EXPECT_EQ(model->presentationState().lastUserActivityAt->wholeUnixSeconds(),
              probe.lastInputAt->wholeUnixSeconds());
}

}  // namespace
}  // namespace ambrel::testing

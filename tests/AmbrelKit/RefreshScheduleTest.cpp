// The panel's refresh schedule on its own: fake hooks, virtual time.

#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "AmbrelKit/model/AmbrelRefreshSchedule.h"
#include "QuenbyCore/foundation/Scheduler.h"

namespace ambrel::testing {
namespace {

using namespace quenby;

struct CountingWatcher final : FolderChangeWatcher {
    std::function<void()> onChange;
    bool started = false;
    bool start() override {
        started = true;
        return true;
    }
    bool isWatching() const override { return started; }
};

constexpr AmbrelRefreshSchedule::Intervals intervals{
    .reconciliation = 300, .recommendation = 300, .smartRefreshQuietPeriod = 20, .refreshInProgressPoll = 2};

struct RefreshSchedule : ::testing::Test {
    ManualClock clock{Timestamp::fromWholeUnixSeconds(1'800'000'000)};
    ManualScheduler main{clock};
    bool allowed = true;
    bool refreshing = false;
    int refreshes = 0;
    int passes = 0;
    std::function<void()> endRefresh;  // ends the running refresh
    std::unique_ptr<AmbrelRefreshSchedule> schedule =
        std::make_unique<AmbrelRefreshSchedule>(main, intervals,
                                                AmbrelRefreshSchedule::Hooks{
                                                    .allowsWork = [this] { return allowed; },
                                                    .isRefreshing = [this] { return refreshing; },
                                                    .refresh =
                                                        [this](std::function<void()> done) {
                                                            ++refreshes;
                                                            refreshing = true;
                                                            endRefresh = [this, done = std::move(done)] {
                                                                refreshing = false;
                                                                done();
                                                            };
                                                        },
                                                    .recommendationPass = [this] { ++passes; },
                                                });
};

TEST_F(RefreshSchedule, LoopsRunEveryIntervalAndStopWhenWorkIsNotAllowed) {
    schedule->update(false);
    EXPECT_TRUE(schedule->isScheduled());
    EXPECT_FALSE(schedule->isSmartRefreshPending());
    main.advance(intervals.reconciliation);
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(passes, 1);
    // A refresh still running is not asked for again.
    main.advance(intervals.reconciliation);
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(passes, 2);
    endRefresh();
    main.advance(intervals.reconciliation);
    EXPECT_EQ(refreshes, 2);

    allowed = false;
    schedule->update(true);
    EXPECT_FALSE(schedule->isScheduled());
    EXPECT_FALSE(schedule->isSmartRefreshPending());
    main.advance(1000);
    EXPECT_EQ(passes, 3);
}

TEST_F(RefreshSchedule, SmartRefreshWaitsForQuietAndForTheRunningRefresh) {
    schedule->scheduleSmartRefresh();
    main.advance(15);
    schedule->scheduleSmartRefresh();  // a later change starts the quiet period again
    main.advance(19.9);
    EXPECT_EQ(refreshes, 0);
    main.advance(0.1);
    EXPECT_EQ(refreshes, 1);

    schedule->scheduleSmartRefresh();
    main.advance(intervals.smartRefreshQuietPeriod);
    EXPECT_TRUE(schedule->isSmartRefreshPending());  // polls while the first one runs
    main.advance(intervals.refreshInProgressPoll);
    EXPECT_EQ(refreshes, 1);
    endRefresh();
    main.advance(intervals.refreshInProgressPoll);
    EXPECT_EQ(refreshes, 2);
    EXPECT_FALSE(schedule->isSmartRefreshPending());
}

TEST_F(RefreshSchedule, MemoryFolderChangesAskForASmartRefreshUntilTheScheduleIsGone) {
    CountingWatcher* watcher = nullptr;
    schedule->watchMemoryFolder("/memories", [&](const std::filesystem::path&, std::function<void()> onChange) {
        auto made = std::make_unique<CountingWatcher>();
        made->onChange = std::move(onChange);
        watcher = made.get();
        return std::unique_ptr<FolderChangeWatcher>(std::move(made));
    });
    ASSERT_TRUE(watcher);
    EXPECT_TRUE(watcher->started);
    EXPECT_EQ(schedule->memoryWatcher(), watcher);
    watcher->onChange();
    EXPECT_TRUE(schedule->isSmartRefreshPending());

    // A refresh that ends after the schedule is gone calls nothing back.
    main.advance(intervals.smartRefreshQuietPeriod);
    ASSERT_EQ(refreshes, 1);
    schedule.reset();
    endRefresh();
    main.advance(1000);
    EXPECT_EQ(refreshes, 1);
}

}  // namespace
}  // namespace ambrel::testing

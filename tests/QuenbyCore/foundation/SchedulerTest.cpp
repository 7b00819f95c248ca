#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <vector>

#include "QuenbyCore/foundation/Scheduler.h"
#include "QuenbyCore/foundation/SerialQueue.h"
#include "QuenbyCore/foundation/TaskSlot.h"

using namespace quenby;

TEST(ManualScheduler, RunsTasksInDueOrderThenPostingOrder) {
    ManualClock clock;
    ManualScheduler scheduler(clock);
    std::vector<std::string> ran;
    const Timestamp start = clock.now();
    scheduler.postAfter(2, [&] { ran.push_back("b@2"); });
    scheduler.postAfter(1, [&] { ran.push_back("a@1"); });
    scheduler.postAfter(2, [&] { ran.push_back("c@2"); });
    scheduler.post([&] { ran.push_back("now"); });

    EXPECT_EQ(scheduler.runUntilIdle(), 1u);
    EXPECT_EQ(ran, (std::vector<std::string>{"now"}));

    scheduler.advance(1.5);
    EXPECT_EQ(ran, (std::vector<std::string>{"now", "a@1"}));
    EXPECT_EQ(clock.now(), start.addingSeconds(1.5));

    scheduler.advance(0.5);
    EXPECT_EQ(ran, (std::vector<std::string>{"now", "a@1", "b@2", "c@2"}));
}

TEST(ManualScheduler, TaskSeesClockAtItsDueTimeAndCanRepost) {
    ManualClock clock;
    ManualScheduler scheduler(clock);
    const Timestamp start = clock.now();
    std::vector<double> seen;
    std::function<void()> tick = [&] {
        seen.push_back(clock.now().secondsSince(start));
        if (seen.size() < 3) scheduler.postAfter(1, tick);
    };
    scheduler.postAfter(1, tick);
    scheduler.advance(10);
    EXPECT_EQ(seen, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(clock.now(), start.addingSeconds(10));
}

TEST(ManualScheduler, CancelledTasksNeverRun) {
    ManualClock clock;
    ManualScheduler scheduler(clock);
    int runs = 0;
    auto id = scheduler.postAfter(1, [&] { ++runs; });
    scheduler.postAfter(1, [&] { runs += 10; });
    scheduler.cancel(id);
    scheduler.cancel(9999);  // unknown ids are ignored
    scheduler.advance(5);
    EXPECT_EQ(runs, 10);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST(ManualScheduler, ATaskCanCancelALaterOne) {
    ManualClock clock;
    ManualScheduler scheduler(clock);
    bool laterRan = false;
    TaskId later = scheduler.postAfter(2, [&] { laterRan = true; });
    scheduler.postAfter(1, [&] { scheduler.cancel(later); });
    scheduler.runAll();
    EXPECT_FALSE(laterRan);
}

TEST(ThreadScheduler, RunsPostedWorkPromptlyAndHonoursCancel) {
    ThreadScheduler scheduler;
    std::promise<void> done;
    std::atomic<bool> cancelledRan{false};
    auto id = scheduler.postAfter(0.05, [&] { cancelledRan = true; });
    scheduler.cancel(id);
    scheduler.postAfter(0.1, [&] { done.set_value(); });
    EXPECT_EQ(done.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_FALSE(cancelledRan);
}

TEST(SerialQueue, RunsInOrderAndReturnsResults) {
    SerialQueue queue("com.quenby.test");
    std::vector<int> order;
    for (int i = 0; i < 100; ++i) queue.async([&order, i] { order.push_back(i); });
    const size_t size = queue.sync([&] { return order.size(); });
    EXPECT_EQ(size, 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
    EXPECT_THROW(queue.sync([]() -> int { throw std::runtime_error("x"); }), std::runtime_error);
    EXPECT_TRUE(queue.sync([&] { return queue.isCurrent(); }));
}

TEST(TaskSlot, StartingATaskCancelsThePreviousOne) {
    TaskSlot slot;
    std::promise<void> firstStarted;
    std::atomic<bool> firstSawStop{false};
    std::atomic<bool> cleanupRan{false};
    slot.start(
        [&](std::stop_token stop) {
            firstStarted.set_value();
            while (!stop.stop_requested()) std::this_thread::yield();
            firstSawStop = true;
        },
        [&] { cleanupRan = true; });
    firstStarted.get_future().wait();

    std::atomic<bool> secondStopped{true};
    slot.start([&](std::stop_token stop) { secondStopped = stop.stop_requested(); });
    slot.waitIdle();
    EXPECT_TRUE(firstSawStop);
    EXPECT_TRUE(cleanupRan);
    EXPECT_FALSE(secondStopped);
    EXPECT_FALSE(slot.isRunning());
}

TEST(TaskSlot, CleanupDoesNotRunForATaskThatFinishedNormally) {
    TaskSlot slot;
    std::atomic<bool> cleanupRan{false};
    slot.start([](std::stop_token) {}, [&] { cleanupRan = true; });
    slot.waitIdle();
    EXPECT_FALSE(cleanupRan);
}

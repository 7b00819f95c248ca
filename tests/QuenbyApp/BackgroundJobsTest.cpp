// The owner of the application's background jobs: jobs on threads of their own
// are stopped and waited for, what they throw is reported and never ends the
// process; jobs on a scheduler run only while their owner exists.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "QuenbyApp/common/BackgroundJobs.h"

using namespace quenby;
using namespace quenby::app;

namespace {

// A latch the test thread waits on; the job threads release it.
class Signal {
public:
    void raise() {
        std::lock_guard lock(mutex_);
        raised_ = true;
        changed_.notify_all();
    }
    // Waits for raise(); the bound only keeps a broken build from hanging.
    bool wait() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [this] { return raised_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool raised_ = false;
};

// Blocks until its token asks it to stop.
void waitForStop(std::stop_token stop, Signal& started) {
    std::mutex mutex;
    std::condition_variable_any woken;
    started.raise();
    std::unique_lock lock(mutex);
    woken.wait(lock, stop, [] { return false; });
}

}  // namespace

TEST(BackgroundJobs, DestructionStopsEveryJobAndWaitsForIt) {
    std::atomic<int> ended{0};
    Signal first, second;
    {
        BackgroundJobs jobs;
        jobs.start("memory", "first", [&](std::stop_token stop) {
            waitForStop(stop, first);
            ++ended;
        });
        jobs.start("agent", "second", [&](std::stop_token stop) {
            waitForStop(stop, second);
            ++ended;
        });
        ASSERT_TRUE(first.wait());
        ASSERT_TRUE(second.wait());
        EXPECT_EQ(jobs.runningCount(), 2u);
    }
    // Both saw the stop request and had ended before the owner was gone.
    EXPECT_EQ(ended, 2);
}

TEST(BackgroundJobs, AJobStopsWithItsOwnTokenAlone) {
    std::atomic<bool> otherEnded{false};
    BackgroundJobs jobs;
    std::stop_source pass;
    Signal started, other, passEnded;
    jobs.start(
        "memory", "pass",
        [&](std::stop_token stop) {
            waitForStop(stop, started);
            passEnded.raise();
        },
        pass.get_token());
    jobs.start("agent", "other", [&](std::stop_token stop) {
        waitForStop(stop, other);
        otherEnded = true;
    });
    ASSERT_TRUE(started.wait());
    ASSERT_TRUE(other.wait());
    pass.request_stop();
    EXPECT_TRUE(passEnded.wait());
    EXPECT_FALSE(otherEnded);  // the other job runs until its owner goes
}

TEST(BackgroundJobs, WhatAJobThrowsIsReportedAndTheOthersGoOn) {
    std::mutex mutex;
    std::vector<std::string> reports;
    {
        BackgroundJobs jobs([&](const std::string& area, const std::string& job, const std::string& description) {
            std::lock_guard lock(mutex);
            reports.push_back(area + "/" + job + ": " + description);
        });
        jobs.start("capture", "load", [](std::stop_token) { throw std::runtime_error("disk gone"); });
        jobs.start("agent", "odd", [](std::stop_token) { throw 42; });
        jobs.waitAll();
        std::atomic<bool> ran{false};
        jobs.start("agent", "after", [&](std::stop_token) { ran = true; });
        jobs.waitAll();
        EXPECT_TRUE(ran);
    }
    std::sort(reports.begin(), reports.end());
    EXPECT_EQ(reports, (std::vector<std::string>{"agent/odd: Unknown error", "capture/load: disk gone"}));
}

TEST(BackgroundJobs, RunHandsTheOutcomeToTheMainSchedulerWhileTheOwnerLives) {
    ManualClock clock;
    ManualScheduler main{clock};
    auto alive = std::make_shared<bool>(true);
    std::vector<std::string> seen;
    {
        BackgroundJobs jobs;
        jobs.run<int>(
            "memory", "value", [](std::stop_token) { return 7; }, main, alive,
            [&](JobOutcome<int> outcome) { seen.push_back("value " + std::to_string(*outcome.value)); });
        jobs.run<int>(
            "memory", "throws", [](std::stop_token) -> int { throw std::runtime_error("no reply"); }, main, alive,
            [&](JobOutcome<int> outcome) {
                seen.push_back(std::string(outcome.value ? "value" : "failed ") + outcome.errorDescription);
            });
        jobs.waitAll();
    }
    main.runUntilIdle();
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"failed no reply", "value 7"}));

    // An owner gone by the time the outcome arrives: it is dropped.
    {
        BackgroundJobs jobs;
        jobs.run<int>(
            "memory", "late", [](std::stop_token) { return 1; }, main, alive,
            [&](JobOutcome<int>) { seen.push_back("late"); });
        jobs.waitAll();
    }
    *alive = false;
    main.runUntilIdle();
    EXPECT_EQ(seen.size(), 2u);
}

TEST(BackgroundJobs, OnASchedulerQueuedJobsDieWithTheirOwner) {
    ManualClock clock;
    ManualScheduler scheduler{clock};
    int ran = 0;
    {
        BackgroundJobs jobs({}, &scheduler);
        jobs.start("memory", "runs", [&](std::stop_token stop) {
            EXPECT_FALSE(stop.stop_requested());
            ++ran;
        });
        scheduler.runUntilIdle();
        jobs.start("memory", "stopped first", [&](std::stop_token stop) {
            EXPECT_TRUE(stop.stop_requested());
            ++ran;
        });
        jobs.stopAll();
        scheduler.runUntilIdle();
        jobs.start("memory", "never", [&](std::stop_token) { ++ran; });
        EXPECT_EQ(jobs.runningCount(), 1u);
    }
    scheduler.runUntilIdle();
    EXPECT_EQ(ran, 2);
}

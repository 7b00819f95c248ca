#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "OffscreenApplication.h"
#include "QuenbyApp/qt/QtMainScheduler.h"

using quenby::app::QtMainScheduler;

namespace {

void spin(int milliseconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace

TEST(QtMainScheduler, RunsTasksInOrderAndDelayedOnesAfterTheirDelay) {
    quenby::testing::offscreenApplication();
    QtMainScheduler scheduler;
    std::vector<int> ran;
    scheduler.postAfter(0.05, [&] { ran.push_back(3); });
    scheduler.post([&] { ran.push_back(1); });
    std::thread([&] { scheduler.post([&] { ran.push_back(2); }); }).join();
    spin(20);
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    spin(150);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

// Callers re-arm a task that runs before its due time; an early run costs a
// second wake-up.
TEST(QtMainScheduler, DelayedTasksNeverRunEarly) {
    quenby::testing::offscreenApplication();
    QtMainScheduler scheduler;
    std::vector<double> early;
    int ran = 0;
    for (int i = 0; i < 8; ++i) {
        const double delay = 0.4 + 0.037 * i;  // coarse timers round these to a boundary
        const auto due = std::chrono::steady_clock::now() + std::chrono::duration<double>(delay);
        scheduler.postAfter(delay, [&, due] {
            ++ran;
            const auto now = std::chrono::steady_clock::now();
            if (now < due) early.push_back(std::chrono::duration<double>(due - now).count());
        });
    }
    spin(1200);
    EXPECT_EQ(ran, 8);
    EXPECT_TRUE(early.empty()) << early.size() << " ran early, the first by " << early.front() << " s";
}

// A cancelled delayed task leaves no timer to wake the loop later.
TEST(QtMainScheduler, ACancelledTaskNeitherRunsNorKeepsATimer) {
    quenby::testing::offscreenApplication();
    QtMainScheduler scheduler;
    bool ran = false;
    const auto soon = scheduler.postAfter(0.05, [&] { ran = true; });
    const auto later = scheduler.postAfter(60, [&] { ran = true; });
    ASSERT_TRUE(scheduler.secondsToNextWake());
    EXPECT_LE(*scheduler.secondsToNextWake(), 0.05);
    scheduler.cancel(soon);
    ASSERT_TRUE(scheduler.secondsToNextWake());
    EXPECT_GT(*scheduler.secondsToNextWake(), 59);
    scheduler.cancel(later);
    EXPECT_FALSE(scheduler.secondsToNextWake());
    spin(150);
    EXPECT_FALSE(ran);

    // Cancelled from another thread: it never runs, and nothing waits for it.
    const auto elsewhere = scheduler.postAfter(0.05, [&] { ran = true; });
    spin(10);
    std::thread([&] { scheduler.cancel(elsewhere); }).join();
    EXPECT_FALSE(scheduler.secondsToNextWake());
    spin(150);
    EXPECT_FALSE(ran);

    // A task that ran leaves nothing to wake for either.
    scheduler.postAfter(0.01, [&] { ran = true; });
    spin(100);
    EXPECT_TRUE(ran);
    EXPECT_FALSE(scheduler.secondsToNextWake());
}

// A task with leeway runs with a firm task due within it, before or after its
// own time, in the same wake-up; alone it runs on time.
TEST(QtMainScheduler, ATaskWithLeewaySharesTheWakeOfAFirmOne) {
    quenby::testing::offscreenApplication();
    using Clock = std::chrono::steady_clock;
    struct Case {
        const char* name;
        double firm, loose, leeway, expectedWake;
    };
    const std::vector<Case> cases = {
        {"firm one after it", 0.30, 0.20, 0.15, 0.30},
        {"firm one before it", 0.20, 0.30, 0.15, 0.20},
        {"firm one beyond the leeway", 0.40, 0.20, 0.15, 0.20},
        {"no firm one", -1, 0.20, 0.15, 0.20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QtMainScheduler scheduler;
        const auto start = Clock::now();
        std::vector<std::pair<char, Clock::time_point>> ran;
        if (c.firm >= 0) scheduler.postAfter(c.firm, [&] { ran.emplace_back('f', Clock::now()); });
        scheduler.postAfterWithLeeway(c.loose, c.leeway, [&] { ran.emplace_back('l', Clock::now()); });
        ASSERT_TRUE(scheduler.secondsToNextWake());
        EXPECT_NEAR(*scheduler.secondsToNextWake(), c.expectedWake, 0.02);
        spin(600);
        ASSERT_EQ(ran.size(), c.firm >= 0 ? 2u : 1u);
        const auto looseAt = std::find_if(ran.begin(), ran.end(), [](auto& r) { return r.first == 'l'; })->second;
        EXPECT_GE(std::chrono::duration<double>(looseAt - start).count(), c.expectedWake - 0.001);
        if (c.firm >= 0 && c.expectedWake == c.firm) {
            // One wake-up: the two ran back to back.
            EXPECT_LT(std::chrono::duration<double>(ran.back().second - ran.front().second).count(), 0.002);
        }
    }
}

// A delayed task that opens a nested event loop (a dialog) does not hold back
// the delayed tasks due meanwhile.
TEST(QtMainScheduler, DelayedTasksRunDuringANestedEventLoop) {
    quenby::testing::offscreenApplication();
    QtMainScheduler scheduler;
    bool laterRan = false;
    bool ranInside = false;
    scheduler.postAfter(0.05, [&] {
        scheduler.postAfter(0.05, [&] { laterRan = true; });
        QEventLoop nested;
        QTimer::singleShot(400, &nested, &QEventLoop::quit);
        nested.exec();
        ranInside = laterRan;
    });
    spin(700);
    EXPECT_TRUE(laterRan);
    EXPECT_TRUE(ranInside);
}

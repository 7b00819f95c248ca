#include <gtest/gtest.h>

#include <QTimer>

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
    EXPECT_EQ(scheduler.findChildren<QTimer*>().size(), 2u);
    scheduler.cancel(soon);
    scheduler.cancel(later);
    spin(150);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(scheduler.findChildren<QTimer*>().isEmpty());

    // Cancelled from another thread: it never runs, and its timer goes once it fired.
    const auto elsewhere = scheduler.postAfter(0.05, [&] { ran = true; });
    spin(10);
    std::thread([&] { scheduler.cancel(elsewhere); }).join();
    spin(150);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(scheduler.findChildren<QTimer*>().isEmpty());

    // A task that ran leaves no timer either.
    scheduler.postAfter(0.01, [&] { ran = true; });
    spin(100);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(scheduler.findChildren<QTimer*>().isEmpty());
}

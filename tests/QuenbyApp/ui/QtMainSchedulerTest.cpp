#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>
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

// Waits for an outcome rather than a fixed time, so a loaded machine only makes
// the test slower.
template <typename Done>
void spinUntil(Done done, int capMilliseconds = 5000) {
    for (int waited = 0; !done() && waited < capMilliseconds; waited += 10) spin(10);
}

}  // namespace

TEST(QtMainScheduler, RunsTasksInOrderAndDelayedOnesAfterTheirDelay) {
    quenby::testing::offscreenApplication();
    QtMainScheduler scheduler;
    // Times, not a fixed wait, so a loaded machine cannot make the check fail.
    using Clock = std::chrono::steady_clock;
    std::vector<std::pair<int, Clock::time_point>> ran;
    const auto posted = Clock::now();
    scheduler.postAfter(0.3, [&] { ran.emplace_back(3, Clock::now()); });
    scheduler.post([&] { ran.emplace_back(1, Clock::now()); });
    std::thread([&] { scheduler.post([&] { ran.emplace_back(2, Clock::now()); }); }).join();
    spinUntil([&] { return ran.size() == 3; });
    ASSERT_EQ(ran.size(), 3u);
    EXPECT_EQ(ran[0].first, 1);
    EXPECT_EQ(ran[1].first, 2);
    EXPECT_EQ(ran[2].first, 3);
    EXPECT_GE(ran[2].second - posted, std::chrono::milliseconds(300));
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
    const auto elsewhere = scheduler.postAfter(0.5, [&] { ran = true; });
    spin(10);
    std::thread([&] { scheduler.cancel(elsewhere); }).join();
    EXPECT_FALSE(scheduler.secondsToNextWake());
    spin(600);
    EXPECT_FALSE(ran);

    // A task that ran leaves nothing to wake for either.
    scheduler.postAfter(0.01, [&] { ran = true; });
    spinUntil([&] { return ran; });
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
        const size_t expected = c.firm >= 0 ? 2u : 1u;
        spinUntil([&] { return ran.size() == expected; });
        spin(50);
        ASSERT_EQ(ran.size(), expected);
        const auto looseAt = std::find_if(ran.begin(), ran.end(), [](auto& r) { return r.first == 'l'; })->second;
        EXPECT_GE(std::chrono::duration<double>(looseAt - start).count(), c.expectedWake - 0.001);
        if (c.firm >= 0 && c.expectedWake == c.firm) {
            // One wake-up: the two ran back to back (well under the 0.1 s between their times).
            EXPECT_LT(std::chrono::duration<double>(ran.back().second - ran.front().second).count(), 0.03);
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
    spinUntil([&] { return ranInside; }, 3000);
    EXPECT_TRUE(laterRan);
    EXPECT_TRUE(ranInside);
}

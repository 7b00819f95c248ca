#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/FakeAccessibility.h"
#include "QuenbyCore/capture/AccessibilityCaptureWorker.h"

namespace quenby {
namespace {

using testing::FakeAccessibility;
using testing::FakeAccessibilityElement;

struct WorkerFixture {
    FakeAccessibility ax;
    ManualClock clock;
    ManualScheduler main{clock};
    std::shared_ptr<FakeAccessibilityElement> first = FakeAccessibilityElement::make({{"AXRole", "AXApplication"}});
    std::shared_ptr<FakeAccessibilityElement> second = FakeAccessibilityElement::make({{"AXRole", "AXApplication"}});
    std::shared_ptr<FakeAccessibilityElement> window = FakeAccessibilityElement::make({{"AXRole", "AXWindow"}});
    AccessibilityCaptureWorker worker{std::make_unique<AccessibilitySnapshotter>(ax, clock), main};

    WorkerFixture() {
        first->set("AXFocusedWindow", window->ref());
        ax.setApplication(1, first);
        ax.setApplication(2, second);
    }
};

ApplicationContext app(int32_t pid) { return ApplicationContext{"App", pid, "org.example.App", false}; }

TEST(AccessibilityCaptureWorkerTest, RunsCapturesInOrderOnItsOwnQueue) {
    WorkerFixture f;
    EXPECT_EQ(f.worker.queueLabel(), "com.quenby.accessibility-capture");
    std::mutex m;
    std::vector<int> done;
    std::vector<int> secondStartedBeforeFirstDone;
    std::thread::id queueThread;
    f.worker.capture(app(1), std::nullopt, true, false, [&](CapturedDesktopContext ctx) {
        std::lock_guard lock(m);
        queueThread = std::this_thread::get_id();
        secondStartedBeforeFirstDone.push_back(f.second->readCount("AXFocusedWindow"));
        EXPECT_EQ(ctx.accessibilityTree, "window role=\"AXWindow\"");
        done.push_back(1);
    });
    f.worker.capture(app(2), std::nullopt, false, false, [&](CapturedDesktopContext ctx) {
        std::lock_guard lock(m);
        EXPECT_EQ(ctx.application, app(2));
        done.push_back(2);
    });
    f.worker.waitUntilIdle();
    std::lock_guard lock(m);
    EXPECT_EQ(done, (std::vector<int>{1, 2}));
    EXPECT_EQ(secondStartedBeforeFirstDone, (std::vector<int>{0}));
    EXPECT_NE(queueThread, std::this_thread::get_id());
}

TEST(AccessibilityCaptureWorkerTest, KeyReadsRunOnTheReadingThreadInTurnWithTheQueuesCaptures) {
    WorkerFixture f;
    f.ax.runReadingThread();
    const std::thread::id reading = f.ax.readingThreadId();
    std::mutex m;
    std::vector<std::thread::id> reads;  // the thread of each read, in order
    f.ax.setReadHook([&](std::string_view) {
        {
            std::lock_guard lock(m);
            reads.push_back(std::this_thread::get_id());
        }
        // Long enough that two captures running at once would interleave.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    std::vector<std::pair<int, std::thread::id>> done;
    auto completion = [&](int n) {
        return [&, n](CapturedDesktopContext) {
            std::lock_guard lock(m);
            done.emplace_back(n, std::this_thread::get_id());
        };
    };
    f.worker.capture(app(1), std::nullopt, true, false, completion(1));
    f.worker.captureKey(app(1), true, completion(2));
    f.worker.capture(app(1), std::nullopt, true, false, completion(3));
    f.worker.captureKey(app(1), true, completion(4));
    f.worker.waitUntilIdle();

    std::lock_guard lock(m);
    ASSERT_EQ(done.size(), 4u);
    for (size_t i = 0; i < done.size(); ++i) {
        EXPECT_EQ(done[i].first, static_cast<int>(i) + 1);
        EXPECT_EQ(done[i].second == reading, i % 2 == 1) << "capture " << i + 1;
    }
    // One capture at a time: the reads come in four unbroken runs, queue,
    // reading thread, queue, reading thread.
    std::vector<bool> runs;
    for (const auto& id : reads)
        if (runs.empty() || runs.back() != (id == reading)) runs.push_back(id == reading);
    EXPECT_EQ(runs, (std::vector<bool>{false, true, false, true}));
}

TEST(AccessibilityCaptureWorkerTest, NoApplicationGivesEmptyContextWithoutTouchingTheTree) {
    WorkerFixture f;
    std::optional<CapturedDesktopContext> got;
    f.worker.capture(std::nullopt, ScreenPoint{1, 2}, true, true, [&](CapturedDesktopContext ctx) { got = ctx; });
    f.worker.waitUntilIdle();
    EXPECT_EQ(got, CapturedDesktopContext{});
    EXPECT_EQ(f.first->readCount("AXFocusedWindow") + f.second->readCount("AXFocusedWindow"), 0);
}

TEST(AccessibilityCaptureWorkerTest, MainThreadDeliveryDropsResultsOfAnOlderGeneration) {
    WorkerFixture f;
    uint64_t generation = 5;
    std::vector<std::optional<std::string>> delivered;
    auto current = [&] { return generation; };
    auto body = [&](CapturedDesktopContext ctx) { delivered.push_back(ctx.accessibilityTree); };

    f.worker.captureForMainThread(app(1), std::nullopt, true, false, 5, current, body);
    f.worker.waitUntilIdle();
    EXPECT_TRUE(delivered.empty());  // nothing runs until the main thread does
    f.main.runUntilIdle();
    EXPECT_EQ(delivered.size(), 1u);

    // The generation moves on (pause, stop, suspension) while a capture is in flight.
    f.worker.captureForMainThread(app(1), std::nullopt, true, false, 5, current, body);
    f.worker.waitUntilIdle();
    generation = 6;
    f.main.runUntilIdle();
    EXPECT_EQ(delivered.size(), 1u);

    f.worker.captureForMainThread(app(1), std::nullopt, true, false, 6, current, body);
    f.worker.waitUntilIdle();
    f.main.runUntilIdle();
    EXPECT_EQ(delivered.size(), 2u);
    EXPECT_EQ(f.main.pendingCount(), 0u);
}

TEST(AccessibilityCaptureWorkerTest, ClosingCutsTheCaptureInFlightShortAndSkipsQueuedOnes) {
    // A window whose full traversal takes thousands of reads, each a bus round
    // trip in real life: teardown must not wait for them.
    FakeAccessibility ax;
    ManualClock clock;  // never advances: no time budget ends a chunk
    ManualScheduler main{clock};
    auto application = FakeAccessibilityElement::make({{"AXRole", "AXApplication"}});
    auto window = FakeAccessibilityElement::make({{"AXRole", "AXWindow"}, {"AXTitle", "Notes"}});
    for (int i = 0; i < 300; ++i) window->addChild({{"AXRole", "AXStaticText"}, {"AXValue", "line " + std::to_string(i)}});
    application->set("AXFocusedWindow", window->ref());
    ax.setApplication(1, application);

    std::mutex m;
    std::condition_variable cv;
    bool reachedGate = false;
    bool released = false;
    std::atomic<int> reads{0};
    ax.setReadHook([&](std::string_view) {
        if (++reads != 200) return;
        std::unique_lock lock(m);
        reachedGate = true;
        cv.notify_all();
        cv.wait(lock, [&] { return released; });
    });

    ax.runReadingThread();
    auto snapshotter = std::make_unique<AccessibilitySnapshotter>(ax, clock);
    const AccessibilitySnapshotter* snapshotterView = snapshotter.get();
    auto worker = std::make_unique<AccessibilityCaptureWorker>(std::move(snapshotter), main);
    std::vector<CapturedDesktopContext> results;
    auto keep = [&](CapturedDesktopContext ctx) {
        std::lock_guard lock(m);
        results.push_back(std::move(ctx));
    };
    for (int i = 0; i < 3; ++i) worker->capture(app(1), std::nullopt, true, false, keep);
    worker->captureKey(app(1), true, keep);  // waits its turn for the reading thread
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return reachedGate; });
    }
    std::thread closer([&] { worker.reset(); });
    while (!snapshotterView->stopRequested()) std::this_thread::yield();
    const int readsAtClose = reads.load();
    {
        std::lock_guard lock(m);
        released = true;
    }
    cv.notify_all();
    closer.join();

    ASSERT_EQ(results.size(), 4u);  // every completion still runs
    EXPECT_LT(reads.load() - readsAtClose, 40);  // at most the rest of one element
    ASSERT_TRUE(results[0].accessibilityTree.has_value());
    EXPECT_LT(std::count(results[0].accessibilityTree->begin(), results[0].accessibilityTree->end(), '\n'), 299);
    EXPECT_EQ(results[1], CapturedDesktopContext{});
    EXPECT_EQ(results[2], CapturedDesktopContext{});
    EXPECT_EQ(results[3], CapturedDesktopContext{});
}

}  // namespace
}  // namespace quenby

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "QuenbyCore/foundation/ParallelWork.h"

namespace quenby {
namespace {

TEST(ParallelWorkTest, EveryPieceRunsOnceWhateverTheThreadCount) {
    for (const size_t threads : {0, 1, 3, 8, 200}) {
        for (const size_t count : {0, 1, 2, 97}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(count) + " pieces");
            std::vector<std::atomic<int>> runs(count);
            std::mutex mutex;
            std::set<std::thread::id> runners;
            forEachPieceInParallel(count, threads, [&](size_t i) {
                runs[i].fetch_add(1);
                std::lock_guard lock(mutex);
                runners.insert(std::this_thread::get_id());
            });
            for (size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << i;
            EXPECT_LE(runners.size(), std::max<size_t>(1, std::min(threads, count)));
            if (threads <= 1 && count > 0) {
                EXPECT_EQ(*runners.begin(), std::this_thread::get_id());
            }
        }
    }
}

TEST(ParallelWorkTest, AFailingPieceLetsTheOthersRunAndTheLowestFailureIsRethrown) {
    for (const size_t threads : {1, 4}) {
        SCOPED_TRACE(threads);
        std::atomic<int> finished{0};
        try {
            forEachPieceInParallel(50, threads, [&](size_t i) {
                if (i == 31 || i == 7 || i == 44) throw std::runtime_error("piece " + std::to_string(i));
                finished.fetch_add(1);
            });
            ADD_FAILURE() << "nothing thrown";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "piece 7");
        }
        EXPECT_EQ(finished.load(), 47);
    }
}

TEST(ParallelWorkTest, TheThreadCountStaysWithinTheMachine) {
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    EXPECT_EQ(parallelPieceThreads(0), 1u);
    EXPECT_EQ(parallelPieceThreads(1), 1u);
    EXPECT_EQ(parallelPieceThreads(1000), std::max<size_t>(1, cores - 1));
}

}  // namespace
}  // namespace quenby

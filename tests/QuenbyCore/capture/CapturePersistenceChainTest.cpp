#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "QuenbyCore/capture/CapturePersistenceChain.h"

namespace quenby {
namespace {

struct Recorded {
    std::mutex mutex;
    std::vector<int> order;
    void add(int value) {
        std::lock_guard lock(mutex);
        order.push_back(value);
    }
    std::vector<int> snapshot() {
        std::lock_guard lock(mutex);
        return order;
    }
};

TEST(CapturePersistenceChainTest, LinksRunInOrderAndWaitCoversEveryEarlierLink) {
    CapturePersistenceChain chain("test.persistence");
    Recorded recorded;
    std::promise<void> gate;
    auto opened = gate.get_future().share();
    chain.append([&, opened] {
        opened.wait();
        recorded.add(1);
    });
    chain.append([&] { recorded.add(2); });
    chain.appendClose([&] { recorded.add(3); });
    chain.append([&] { recorded.add(4); });
    EXPECT_TRUE(recorded.snapshot().empty());  // the first link holds the rest back
    gate.set_value();
    chain.waitForPending();
    EXPECT_EQ(recorded.snapshot(), (std::vector<int>{1, 2, 3, 4}));
}

TEST(CapturePersistenceChainTest, CloseFailureIsThrownUntilTheNextClose) {
    CapturePersistenceChain chain("test.persistence");
    chain.waitForPending();  // nothing queued yet
    chain.appendClose([] { throw std::runtime_error("disk full"); });
    EXPECT_THROW(chain.waitForPending(), std::runtime_error);

    // Later links still run; the failed close stays reported.
    bool ran = false;
    chain.append([&] { ran = true; });
    EXPECT_THROW(chain.waitForPending(), std::runtime_error);
    EXPECT_TRUE(ran);

    chain.appendClose([] {});
    EXPECT_NO_THROW(chain.waitForPending());
}

TEST(CapturePersistenceChainTest, DestructionRunsTheRemainingLinks) {
    Recorded recorded;
    {
        CapturePersistenceChain chain("test.persistence");
        for (int i = 0; i < 3; ++i) chain.append([&, i] { recorded.add(i); });
    }
    EXPECT_EQ(recorded.snapshot(), (std::vector<int>{0, 1, 2}));
}

}  // namespace
}  // namespace quenby

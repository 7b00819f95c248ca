#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>
#include <thread>

#include "QuenbyCore/foundation/Cancellation.h"
#include "QuenbyCore/foundation/Sleeper.h"

namespace quenby {
namespace {

TEST(SleeperTest, SystemSleeperEndsAtOnceWhenStopped) {
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_THROW(SystemSleeper::shared().sleep(3600, stopped.get_token()), CancellationError);

    // A stop during a long pause ends it well before its time.
    std::stop_source source;
    const auto begun = std::chrono::steady_clock::now();
    std::jthread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        source.request_stop();
    });
    EXPECT_THROW(SystemSleeper::shared().sleep(3600, source.get_token()), CancellationError);
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(10));

    EXPECT_NO_THROW(SystemSleeper::shared().sleep(0, {}));
}

TEST(SleeperTest, ManualSleeperAdvancesTheClockAndRecordsThePauses) {
    ManualClock clock;
    const Timestamp start = clock.now();
    const double uptime = clock.uptime();
    ManualSleeper sleeper(clock);
    sleeper.sleep(2, {});
    sleeper.sleep(4.5, {});
    EXPECT_EQ(sleeper.waits(), (std::vector<double>{2, 4.5}));
    EXPECT_DOUBLE_EQ(clock.now().secondsSince(start), 6.5);
    EXPECT_DOUBLE_EQ(clock.uptime() - uptime, 6.5);

    // A stop raised by the hook ends the pause: nothing recorded, the clock stays.
    std::stop_source source;
    sleeper.onSleep([&](double) { source.request_stop(); });
    EXPECT_THROW(sleeper.sleep(10, source.get_token()), CancellationError);
    EXPECT_EQ(sleeper.waits().size(), 2u);
    EXPECT_DOUBLE_EQ(clock.now().secondsSince(start), 6.5);
}

}  // namespace
}  // namespace quenby

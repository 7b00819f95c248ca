// The pace of tries at a bus that keeps failing, on virtual time: a connector
// that fails every try, a manual scheduler, and the log caught.

#include <gtest/gtest.h>

#include <vector>

#include "QuenbyCore/foundation/Clock.h"
#include "QuenbyCore/foundation/Scheduler.h"
#include "QuenbyPlatform/atspi/BusReconnectBackoff.h"
#include "support/CapturedLog.h"

using namespace quenby;
using quenby::platform::atspi::BusReconnectBackoff;

namespace {

struct FailingConnector {
    ManualClock clock;
    ManualScheduler scheduler{clock};
    bool succeeds = false;
    std::vector<double> tries;  // seconds since the start
    const Timestamp start = clock.now();
    BusReconnectBackoff backoff{
        "accessibility bus",
        [this](std::chrono::milliseconds wait, std::function<void()> task) {
            scheduler.postAfter(static_cast<double>(wait.count()) / 1000.0, std::move(task));
        },
        [this] { connect(); }};

    // A connection that is accepted and then dropped before its handshake, as
    // another bus listening at the accessibility bus's address does.
    void connect() {
        tries.push_back(clock.now().secondsSince(start));
        if (succeeds)
            backoff.succeeded();
        else
            backoff.failed("dropped before its handshake");
    }
};

}  // namespace

TEST(BusReconnectBackoff, TriesAreSpacedDoublingToAMinuteAndLoggedOnce) {
    quenby::testing::CapturedLog log;
    FailingConnector bus;
    bus.connect();
    bus.scheduler.advance(15 * 60);  // the quarter of an hour that spun before
    const std::vector<double> expected = [] {
        std::vector<double> at{0, 1, 3, 7, 15, 31, 63};  // waits of 1, 2, 4 ... 32 seconds
        while (at.back() + 60 <= 15 * 60) at.push_back(at.back() + 60);
        return at;
    }();
    EXPECT_EQ(bus.tries, expected);
    EXPECT_EQ(bus.backoff.nextWait(), BusReconnectBackoff::kLongestWait);
    const auto lines = log.take();
    ASSERT_EQ(lines.size(), 1u) << "one line for the run of failures, none per try";
    EXPECT_NE(lines[0].find("accessibility bus cannot be reached (dropped before its handshake)"), std::string::npos);

    // A failure reported while a try is scheduled schedules nothing more.
    bus.backoff.failed("again");
    bus.backoff.failed("and again");
    const size_t before = bus.tries.size();
    bus.scheduler.advance(60);
    EXPECT_EQ(bus.tries.size(), before + 1);

    // Success starts the waits again from a second, and says so once.
    bus.succeeds = true;
    bus.scheduler.advance(60);
    EXPECT_EQ(bus.backoff.nextWait(), BusReconnectBackoff::kFirstWait);
    EXPECT_FALSE(bus.backoff.retryScheduled());
    const auto recovered = log.take();
    ASSERT_EQ(recovered.size(), 1u);
    EXPECT_NE(recovered[0].find("reachable again"), std::string::npos);
    bus.succeeds = false;
    const double lost = bus.clock.now().secondsSince(bus.start);
    bus.connect();
    bus.scheduler.advance(1);
    EXPECT_EQ(bus.tries.back(), lost + 1);
}

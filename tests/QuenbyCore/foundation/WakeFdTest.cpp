#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <stop_token>
#include <thread>

#include "QuenbyCore/foundation/WakeFd.h"

namespace quenby {
namespace {

bool readable(int fd, int timeoutMs = 0) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) == 1 && (p.revents & POLLIN);
}

TEST(WakeFdTest, WakeMakesItReadableUntilDrained) {
    const WakeFd wake;
    ASSERT_GE(wake.fd(), 0);
    EXPECT_FALSE(readable(wake.fd()));
    EXPECT_FALSE(wake.drain());

    // Several wakes before the sleeper looks are one wake: one drain clears them.
    wake.wake();
    wake.wake();
    EXPECT_TRUE(readable(wake.fd()));
    EXPECT_TRUE(wake.drain());
    EXPECT_FALSE(readable(wake.fd()));
    EXPECT_FALSE(wake.drain());

    // Neither a child program nor a blocked read may come of it.
    EXPECT_TRUE(::fcntl(wake.fd(), F_GETFD) & FD_CLOEXEC);
    EXPECT_TRUE(::fcntl(wake.fd(), F_GETFL) & O_NONBLOCK);
}

TEST(WakeFdTest, AStopRequestWakesIt) {
    // Requested before the descriptor exists: readable from the start.
    std::stop_source early;
    early.request_stop();
    const WakeFd stoppedAlready(early.get_token());
    EXPECT_TRUE(readable(stoppedAlready.fd()));

    // Never requested: it sleeps on, and wake() still works.
    std::stop_source never;
    const WakeFd notStopped(never.get_token());
    EXPECT_FALSE(readable(notStopped.fd()));
    notStopped.wake();
    EXPECT_TRUE(notStopped.drain());

    // Requested from another thread while this one sleeps in poll().
    std::stop_source later;
    const WakeFd sleeper(later.get_token());
    std::jthread stopper([&] { later.request_stop(); });
    EXPECT_TRUE(readable(sleeper.fd(), 10'000));
}

TEST(WakeFdTest, AStopAfterDestructionTouchesNoDescriptor) {
    std::stop_source source;
    int number = -1;
    {
        const WakeFd gone(source.get_token());
        number = gone.fd();
    }
    // The next descriptor opened takes the closed one's number.
    const int other = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ASSERT_EQ(other, number);
    source.request_stop();
    EXPECT_FALSE(readable(other));
    ::close(other);
}

}  // namespace
}  // namespace quenby

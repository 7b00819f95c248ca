#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "QuenbyPlatform/LinuxDesktopSession.h"
#include "QuenbyPlatform/LogindSessionMonitor.h"
#include "support/PrivateDesktop.h"

using namespace quenby;
using quenby::platform::LogindSessionMonitor;
using quenby::testing::FakeLogind;

namespace {

class Changes {
public:
    void add(DesktopSessionChange c) {
        std::lock_guard lock(m_);
        seen_.push_back(c);
        cv_.notify_all();
    }
    bool waitFor(std::vector<DesktopSessionChange> expected) {
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return seen_ == expected; });
    }
    std::vector<DesktopSessionChange> seen() {
        std::lock_guard lock(m_);
        return seen_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<DesktopSessionChange> seen_;
};

}  // namespace

TEST(LogindSessionMonitor, ReportsLockActivityAndSleepFromTheBus) {
    FakeLogind logind;
    ASSERT_TRUE(logind.ready()) << "the mock logind did not start";
    Changes changes;
    LogindSessionMonitor monitor([&](DesktopSessionChange c) { changes.add(c); }, "c1");
    monitor.waitUntilReady();
    ASSERT_TRUE(monitor.hasSession()) << monitor.reason();
    EXPECT_EQ(monitor.state(), (LoginSessionState{true, true}));
    EXPECT_FALSE(monitor.isLocked());

    ASSERT_TRUE(logind.setLockedHint(true));
    ASSERT_TRUE(changes.waitFor({DesktopSessionChange::screenLocked}));
    EXPECT_TRUE(monitor.isLocked());
    ASSERT_TRUE(logind.setLockedHint(true));  // no change, no report
    ASSERT_TRUE(logind.setLockedHint(false));
    ASSERT_TRUE(changes.waitFor({DesktopSessionChange::screenLocked, DesktopSessionChange::screenUnlocked}));

    ASSERT_TRUE(logind.prepareForSleep(true));
    ASSERT_TRUE(logind.prepareForSleep(false));
    ASSERT_TRUE(logind.setActive(false));
    ASSERT_TRUE(changes.waitFor({DesktopSessionChange::screenLocked, DesktopSessionChange::screenUnlocked,
                                 DesktopSessionChange::willSleep, DesktopSessionChange::didWake,
                                 DesktopSessionChange::sessionDidResignActive}));
    EXPECT_EQ(monitor.state().onConsole, false);
}

TEST(LogindSessionMonitor, WithoutASessionNothingBlocks) {
    FakeLogind logind;
    ASSERT_TRUE(logind.ready()) << "the mock logind did not start";
    LogindSessionMonitor monitor([](DesktopSessionChange) {}, "no-such-session");
    monitor.waitUntilReady();
    EXPECT_FALSE(monitor.hasSession());
    EXPECT_NE(monitor.reason(), "");

    platform::LinuxDesktopSession session(nullptr, "no-such-session");
    EXPECT_EQ(session.loginSession(), (LoginSessionState{true, true})) << "a container without logind is not blocked";
    EXPECT_EQ(session.onlineDisplays(), std::nullopt) << "no X server, no displays";
}

TEST(LinuxDesktopSession, AnswersTheDisplaysFromItsOwnReading) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the platform tests run under Xvfb";
    FakeLogind logind;
    ASSERT_TRUE(logind.ready()) << "the mock logind did not start";
    auto direct = platform::X11Displays::open();
    ASSERT_TRUE(direct);
    platform::LinuxDesktopSession session(platform::X11Displays::open(), "no-such-session", 0.05);
    const auto expected = direct->onlineDisplays();
    ASSERT_TRUE(expected && !expected->empty());
    EXPECT_EQ(session.onlineDisplays(), expected) << "read before the constructor returns";
    // Read again by the session's thread; the answer stays the same.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(session.onlineDisplays(), expected);
}

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "QuenbyPlatform/LinuxDesktopSession.h"
#include "support/PrivateDesktop.h"
#include "support/ThreadSwitches.h"
#include "support/PrivateDisplay.h"

using namespace quenby;
using namespace quenby::platform;
using quenby::testing::eventually;
using quenby::testing::threadSwitches;
using quenby::testing::threadsNamed;

namespace {

// Switches the server's first CRTC off, as unplugging its only output would.
void switchFirstCrtcOff() {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(d, DefaultRootWindow(d));
    ASSERT_NE(res, nullptr);
    ASSERT_GT(res->ncrtc, 0);
    EXPECT_EQ(XRRSetCrtcConfig(d, res, res->crtcs[0], CurrentTime, 0, 0, None, RR_Rotate_0, nullptr, 0),
              RRSetConfigSuccess);
    XRRFreeScreenResources(res);
    XCloseDisplay(d);
}

}  // namespace

// Xvfb has no DPMS: its displays never sleep, so with the outputs followed by
// their events the displays thread has nothing to poll for.
TEST(LinuxDesktopSession, OutputsStandingStillDoNotWakeTheDisplaysThread) {
    quenby::testing::PrivateDisplay display;
    ASSERT_FALSE(display.name().empty());
    LinuxDesktopSession session(X11Displays::open(), std::nullopt, 0.05);
    const auto online = session.onlineDisplays();
    ASSERT_TRUE(online);
    ASSERT_EQ(online->size(), 1u);
    EXPECT_FALSE(online->front().asleep);

    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the thread has started and waits
    const long before = threadSwitches(LinuxDesktopSession::threadName);
    ASSERT_GT(before, 0) << "the displays thread is found by its name";
    std::this_thread::sleep_for(std::chrono::milliseconds(600));  // twelve periods
    EXPECT_LE(threadSwitches(LinuxDesktopSession::threadName) - before, 1);
}

// An output change is news at once, long before the next period.
TEST(LinuxDesktopSession, AnOutputChangeIsReadWhenTheServerAnnouncesIt) {
    quenby::testing::PrivateDisplay display;
    ASSERT_FALSE(display.name().empty());
    LinuxDesktopSession session(X11Displays::open(), std::nullopt, 3600);
    std::mutex mutex;
    std::vector<DesktopSessionChange> changes;
    const auto token = session.addObserver([&](DesktopSessionChange change) {
        std::lock_guard lock(mutex);
        changes.push_back(change);
    });
    ASSERT_EQ(session.onlineDisplays().value_or(std::vector<DisplayState>{}).size(), 1u);

    switchFirstCrtcOff();
    EXPECT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return changes == std::vector<DesktopSessionChange>{DesktopSessionChange::displayConfigurationChanged};
    }));
    const auto online = session.onlineDisplays();
    ASSERT_TRUE(online);
    EXPECT_TRUE(online->empty());
    session.removeObserver(token);
}

// The server going away leaves the displays connection's descriptor readable
// for ever: the thread ends instead of polling it in a loop.
TEST(LinuxDesktopSession, TheDisplaysThreadEndsWhenTheServerGoesAway) {
    quenby::testing::PrivateDisplay display;
    ASSERT_FALSE(display.name().empty());
    LinuxDesktopSession session(X11Displays::open(), std::nullopt, 3600);
    ASSERT_TRUE(eventually([&] { return threadsNamed(LinuxDesktopSession::threadName) == 1; }));

    ASSERT_EQ(::kill(display.serverPid(), SIGKILL), 0);
    EXPECT_TRUE(eventually([&] { return threadsNamed(LinuxDesktopSession::threadName) == 0; }, 10));
}

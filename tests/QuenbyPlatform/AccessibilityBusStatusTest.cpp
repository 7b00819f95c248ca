#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include <string>

#include "AtspiTestWindow.h"
#include "QuenbyPlatform/AtspiAccessibility.h"

using namespace quenby;
using namespace quenby::platform;
using namespace quenby::testing::atspi;
using quenby::testing::eventually;

// The switch is followed from the bus's change signal, well before the slow
// poll would notice; reading it never waits.
TEST_F(AtspiAccessibilityTest, TrustFollowsTheAccessibilitySwitch) {
    ASSERT_TRUE(accessibility_->isProcessTrusted(false));
    auto setSwitch = [](bool on) {
        return quenby::testing::runProgram({"dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                                            "/org/a11y/bus", "org.freedesktop.DBus.Properties.Set",
                                            "string:org.a11y.Status", "string:IsEnabled",
                                            std::string("variant:boolean:") + (on ? "true" : "false")});
    };
    ASSERT_EQ(setSwitch(false), 0);
    EXPECT_TRUE(eventually([&] { return !accessibility_->isProcessTrusted(false); }, 3));
    ASSERT_EQ(setSwitch(true), 0);
    EXPECT_TRUE(eventually([&] { return accessibility_->isProcessTrusted(false); }, 3));
}

// Nothing polls the launcher: the accessibility bus stopping is heard from
// the connection held open to it. The launcher is held still meanwhile: it
// would start a new bus at once, and trust would rightly come back before a
// test could see it end.
TEST_F(AtspiAccessibilityTest, TrustEndsWhenTheAccessibilityBusStops) {
    ASSERT_TRUE(accessibility_->isProcessTrusted(false));
    const pid_t launcher = desktop_.accessibilityLauncherPid();
    std::string children;
    quenby::testing::runProgram({"pgrep", "-P", std::to_string(launcher), "dbus-daemon"}, &children);
    const int bus = std::atoi(children.c_str());
    ASSERT_GT(bus, 0) << "no accessibility bus under the launcher";
    ASSERT_EQ(::kill(launcher, SIGSTOP), 0);
    struct Resume {
        pid_t pid;
        ~Resume() { ::kill(pid, SIGCONT); }
    } resume{launcher};
    ASSERT_EQ(::kill(bus, SIGTERM), 0);
    EXPECT_TRUE(eventually([&] { return !accessibility_->isProcessTrusted(false); }, 5));
}

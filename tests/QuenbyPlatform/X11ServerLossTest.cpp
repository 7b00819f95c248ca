// The X server going away under the program's connections: Xlib no longer
// ends the process; each connection reports the loss once, requests on it
// fail at once, and the threads that wait on the server stop and join.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <atomic>
#include <csignal>
#include <memory>
#include <optional>

#include "QuenbyPlatform/DesktopEntryIndex.h"
#include "QuenbyPlatform/X11Connection.h"
#include "QuenbyPlatform/X11DesktopActivityProbe.h"
#include "QuenbyPlatform/X11Workspace.h"
#include "support/PrivateDesktop.h"
#include "support/PrivateDisplay.h"

using namespace quenby::platform;
using quenby::testing::eventually;

TEST(X11ServerLoss, EachConnectionReportsItOnceAndThreadsStop) {
    std::optional<quenby::testing::PrivateDisplay> display;
    display.emplace();
    ASSERT_FALSE(display->name().empty()) << "Xvfb did not start";
    std::atomic<int> reported{0};
    X11Connection::setServerLossHandler([&] { ++reported; });

    auto first = X11Connection::open();
    auto second = X11Connection::open();
    ASSERT_TRUE(first && second);
    auto workspace = X11Workspace::create(DesktopEntryIndex({}));
    ASSERT_TRUE(workspace);
    X11DesktopActivityProbe::Options options;
    options.x11Session = true;
    options.refreshSeconds = 0.05;
    auto probe = std::make_unique<X11DesktopActivityProbe>(*workspace, options);

    ASSERT_EQ(::kill(display->serverPid(), SIGKILL), 0);
    // A round trip on the broken connection fails instead of ending the process.
    EXPECT_TRUE(eventually(
        [&] {
            XSync(first->display(), False);
            return first->lost();
        },
        10));
    EXPECT_FALSE(second->lost()) << "only the connection that met the loss knows of it";
    XSync(second->display(), False);
    EXPECT_TRUE(second->lost());
    XSync(first->display(), False);
    EXPECT_GE(reported.load(), 2);
    // Once per connection: asking again reports nothing more.
    const int before = reported.load();
    XSync(first->display(), False);
    XSync(second->display(), False);
    EXPECT_EQ(reported.load(), before);
    // Reads on the lost server answer at once, with nothing.
    EXPECT_FALSE(first->windowProperty(first->root(), "_NET_ACTIVE_WINDOW"));

    // The threads stop and join; the broken displays close.
    probe.reset();
    workspace.reset();
    first.reset();
    second.reset();
    X11Connection::setServerLossHandler({});
}

// A display the program did not open (the toolkit's) handed over: a flush on
// it after the loss, as the toolkit's event loop makes, reports the loss once
// instead of letting Xlib call exit().
TEST(X11ServerLoss, ADisplayOpenedElsewhereReportsItOnceInsteadOfEndingTheProcess) {
    quenby::testing::PrivateDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    std::atomic<int> reported{0};
    X11Connection::setServerLossHandler([&] { ++reported; });
    // One of the program's own, which sets the process-wide handler.
    auto own = X11Connection::open();
    Display* foreign = XOpenDisplay(nullptr);
    ASSERT_TRUE(own && foreign);
    X11Connection::reportLossOf(foreign);

    ASSERT_EQ(::kill(display.serverPid(), SIGKILL), 0);
    EXPECT_TRUE(eventually(
        [&] {
            XFlush(foreign);
            XSync(foreign, False);
            return reported.load() > 0;
        },
        10));
    XFlush(foreign);
    XSync(foreign, False);
    EXPECT_EQ(reported.load(), 1);

    XCloseDisplay(foreign);
    own.reset();
    X11Connection::setServerLossHandler({});
}

// Restoring a work context window on a desktop of the test's own: a private X
// server with openbox and two windows of one application.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

#include "QuenbyCore/recommendations/WorkContextRestorer.h"
#include "QuenbyPlatform/X11ApplicationWindows.h"
#include "QuenbyPlatform/X11Workspace.h"
#include "QuenbyPlatform/XdgDesktopOpener.h"
#include "support/PrivateDesktop.h"
#include "support/X11TestWindow.h"

using namespace quenby;
using namespace quenby::platform;
using quenby::testing::eventually;
using quenby::testing::X11TestWindow;

namespace {

// Generous: the machine running the tests may be loaded.
constexpr double kWaitSeconds = 30;

DesktopEntryIndex editorIndex() { return DesktopEntryIndex({{"org.example.Editor", "示例编辑器", "QuenbyEditor"}}); }

WorkContextTarget editorWindow(std::string title) {
    return WorkContextTarget::make(WorkContextTargetKind::applicationWindow, "t", std::nullopt, "示例编辑器",
                                   "org.example.Editor", std::move(title), Timestamp::fromWholeUnixSeconds(1));
}

}  // namespace

TEST(X11ApplicationWindows, RestoringByTitleMakesThatWindowActive) {
    quenby::testing::PrivateDesktop desktop;
    // Ready once the window manager runs, so that it manages the windows from the start.
    ASSERT_TRUE(desktop.ready());
    auto windows = X11ApplicationWindows::create(editorIndex());
    auto workspace = X11Workspace::create(editorIndex());
    ASSERT_TRUE(windows && workspace);

    X11TestWindow plan("editor", "QuenbyEditor", "Plan ABC-12 - 示例编辑器");
    X11TestWindow budget("editor", "QuenbyEditor", "Budget 2027 - 示例编辑器");
    std::vector<ApplicationWindow> listed;
    auto lists = [&](const X11TestWindow& t) {
        return std::any_of(listed.begin(), listed.end(), [&](const auto& w) { return w.windowIdentifier == t.id(); });
    };
    ASSERT_TRUE(eventually(
        [&] {
            listed = windows->windows();
            return lists(plan) && lists(budget);
        },
        kWaitSeconds))
        << listed.size() << " managed windows";
    for (const auto& w : listed) {
        EXPECT_EQ(w.application.bundleIdentifier, "org.example.Editor");
        EXPECT_EQ(w.application.processIdentifier, getpid());
    }
    auto isActive = [&](const X11TestWindow& w) {
        return eventually(
            [&] {
                const auto active = workspace->activeWindow();
                return active && active->windowIdentifier == w.id();
            },
            kWaitSeconds);
    };

    budget.activate();
    ASSERT_TRUE(isActive(budget));

    XdgDesktopOpener opener;
    WorkContextRestorer restorer(opener, *windows);
    EXPECT_TRUE(restorer.restore(editorWindow("Plan ABC-12 - 示例编辑器")));
    EXPECT_TRUE(isActive(plan));
    // The page changed its suffix since: found by containment.
    EXPECT_TRUE(restorer.restore(editorWindow("Budget 2027")));
    EXPECT_TRUE(isActive(budget));

    EXPECT_FALSE(windows->activateWindow(1)) << "only managed windows are activated";
}

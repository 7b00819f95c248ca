// Restoring a work context window on a desktop of the test's own: a private X
// server with openbox and two windows of one application, in one process or in
// two.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <set>

#include "QuenbyCore/recommendations/WorkContextRestorer.h"
#include "QuenbyPlatform/X11ApplicationWindows.h"
#include "QuenbyPlatform/X11Workspace.h"
#include "QuenbyPlatform/DesktopEntryCatalog.h"
#include "QuenbyPlatform/XdgDesktopOpener.h"
#include "support/PrivateDesktop.h"
#include "support/SourcePath.h"
#include "support/TempDir.h"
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

    // The opener finds no program of this machine's: the test provides none.
    quenby::testing::TempDir noPrograms;
    quenby::testing::ScopedEnv path("PATH", noPrograms.path().string());
    XdgDesktopOpener opener;
    auto restore = [&](const WorkContextTarget& target) {
        return WorkContextRestorer::restoreNow(target, opener, windows.get(), {});
    };
    EXPECT_TRUE(restore(editorWindow("Plan ABC-12 - 示例编辑器")));
    EXPECT_TRUE(isActive(plan));
    // The page changed its suffix since: found by containment.
    EXPECT_TRUE(restore(editorWindow("Budget 2027")));
    EXPECT_TRUE(isActive(budget));

    EXPECT_FALSE(windows->activateWindow(1)) << "only managed windows are activated";
}

// One process per window, as terminals and viewers run: the title is found in
// the second process's window, which becomes active. Through the restorer's
// worker, with the installed entries from a catalog, as the application does.
TEST(X11ApplicationWindows, RestoresTheWindowOfTheRightProcessOfAnApplication) {
    quenby::testing::PrivateDesktop desktop;
    ASSERT_TRUE(desktop.ready());
    quenby::testing::TempDir data;
    std::filesystem::create_directories(data / "applications");
    std::ofstream(data / "applications" / "org.example.Editor.desktop")
        << "[Desktop Entry]\nType=Application\nName=示例编辑器\nStartupWMClass=QuenbyEditor\n";
    ThreadScheduler main;
    DesktopEntryCatalog catalog(main, {data / "applications"});
    auto workspace = X11Workspace::create(editorIndex());
    ASSERT_TRUE(workspace);

    auto start = [](const std::string& title) {
        const auto script = quenby::testing::fixture("gtk-test-window.py");
        auto window = std::make_unique<quenby::testing::Subprocess>(std::vector<std::string>{
            "/usr/bin/env", "NO_AT_BRIDGE=1", "/usr/bin/python3", script.string(), title, "--wmclass", "editor",
            "QuenbyEditor"});
        EXPECT_TRUE(window->waitForOutput("ready", 60)) << quenby::testing::notReadyReport(*window);
        return window;
    };
    const auto plan = start("Plan ABC-12 - 示例编辑器");
    const auto budget = start("Budget 2027 - 示例编辑器");
    // Both managed, each by its own process.
    auto lister = X11ApplicationWindows::create(editorIndex());
    ASSERT_TRUE(lister);
    ASSERT_TRUE(eventually(
        [&] {
            std::set<int32_t> processes;
            for (const auto& w : lister->windows())
                if (w.application.bundleIdentifier == "org.example.Editor")
                    processes.insert(w.application.processIdentifier);
            return processes.size() == 2 && !processes.count(0);
        },
        kWaitSeconds));
    auto activeTitle = [&]() -> std::string {
        const auto active = workspace->activeWindow();
        return active && active->title ? *active->title : "";
    };

    // The opener finds no program of this machine's: the test provides none.
    quenby::testing::ScopedEnv path("PATH", (data / "no-programs").string());
    XdgDesktopOpener opener;
    WorkContextRestorer restorer(
        opener, [&catalog]() -> std::unique_ptr<ApplicationWindows> { return X11ApplicationWindows::create(catalog); },
        main);
    auto restore = [&](const std::string& title) {
        std::promise<bool> answer;
        restorer.restore(editorWindow(title), [&](bool restored) { answer.set_value(restored); });
        return answer.get_future().get();
    };
    std::string seen;
    auto becomesActive = [&](const std::string& title) {
        return eventually([&] { return (seen = activeTitle()) == title; }, kWaitSeconds);
    };
    // Each window in turn, the first process's window first and then the
    // second's, whose title the first process's windows do not have.
    for (const std::string title : {"Plan ABC-12 - 示例编辑器", "Budget 2027 - 示例编辑器", "Plan ABC-12 - 示例编辑器"}) {
        ASSERT_TRUE(restore(title)) << title;
        EXPECT_TRUE(becomesActive(title)) << title << " is not active but " << seen;
    }
    EXPECT_EQ(catalog.loadCount(), 1u) << "the installed entries are read once";
}

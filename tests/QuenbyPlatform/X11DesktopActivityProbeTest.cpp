#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "QuenbyPlatform/DesktopEntryIndex.h"
#include "QuenbyPlatform/X11DesktopActivityProbe.h"
#include "QuenbyPlatform/X11Workspace.h"
#include "support/FakeWorkspace.h"
#include "support/PrivateDesktop.h"
#include "support/ThreadSwitches.h"
#include "support/Subprocess.h"
#include "support/X11TestWindow.h"

using namespace quenby;
using namespace quenby::platform;
using quenby::testing::eventually;
using quenby::testing::threadSwitches;

TEST(X11DesktopActivityProbe, KnowsWhichSessionsItCanRead) {
    struct Case {
        const char* display;
        const char* waylandDisplay;
        const char* sessionType;
        bool readable;
    } cases[] = {
        {":0", nullptr, "x11", true},
        {":0", nullptr, nullptr, true},
        {":0", "", "tty", true},
        {nullptr, nullptr, "x11", false},
        {"", nullptr, nullptr, false},
        {":0", "wayland-0", "wayland", false},
        {":0", nullptr, "wayland", false},
        {":0", "wayland-0", nullptr, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(X11DesktopActivityProbe::sessionUsesX11(c.display, c.waylandDisplay, c.sessionType), c.readable)
            << (c.display ? c.display : "-") << " " << (c.waylandDisplay ? c.waylandDisplay : "-") << " "
            << (c.sessionType ? c.sessionType : "-");
    }
}

TEST(X11DesktopActivityProbe, WaylandSessionAnswersNothing) {
    quenby::testing::FakeWorkspace workspace;
    X11DesktopActivityProbe probe(workspace, {.refreshSeconds = 0.1, .x11Session = false});
    EXPECT_FALSE(probe.isConnected());
    EXPECT_EQ(workspace.observerCount(), 0u);
    EXPECT_EQ(probe.secondsSinceLastInput(), std::nullopt);
    EXPECT_EQ(probe.displayMirroring(), std::nullopt);
    EXPECT_EQ(probe.frontmostBundleIdentifier(), std::nullopt);
}

TEST(X11DesktopActivityProbe, InputResetsTheIdleTime) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the platform tests run under Xvfb";
    quenby::testing::FakeWorkspace workspace;
    X11DesktopActivityProbe probe(workspace, {.refreshSeconds = 0.1, .x11Session = true});
    ASSERT_TRUE(probe.isConnected());
    quenby::testing::runProgram({"xdotool", "mousemove", "5", "5"});
    quenby::testing::runProgram({"xdotool", "mousemove", "40", "40"});
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const auto before = probe.secondsSinceLastInput();
    ASSERT_TRUE(before);
    EXPECT_GE(*before, 1.0);
    quenby::testing::runProgram({"xdotool", "mousemove", "80", "80"});
    EXPECT_TRUE(eventually([&] {
        const auto now = probe.secondsSinceLastInput();
        return now && *now < 1.0;
    })) << "the reader picks the input up without being asked";
}

TEST(X11DesktopActivityProbe, OneScreenIsNotMirrored) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the platform tests run under Xvfb";
    quenby::testing::FakeWorkspace workspace;
    X11DesktopActivityProbe probe(workspace, {.refreshSeconds = 0.1, .x11Session = true});
    EXPECT_EQ(probe.displayMirroring(), false);
}

TEST(X11DesktopActivityProbe, FollowsTheFrontmostApplication) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the platform tests run under Xvfb";
    auto workspace = X11Workspace::create(
        DesktopEntryIndex({{"org.example.Editor", "示例编辑器", "QuenbyEditor"}, {"org.example.Gtk", "GTK 示例", ""}}));
    ASSERT_TRUE(workspace);
    X11DesktopActivityProbe probe(*workspace, {.refreshSeconds = 0.2, .x11Session = true});

    quenby::testing::X11TestWindow editor("editor", "QuenbyEditor", "草稿.txt - 示例编辑器");
    quenby::testing::X11TestWindow gtk("gtk", "Gtk", "GTK window", "org.example.Gtk");
    // The window manager may still hand the focus to the window mapped last
    // after the editor was activated: activate it until it stays in front.
    bool editorInFront = false;
    for (int attempt = 0; attempt < 5 && !editorInFront; ++attempt) {
        editor.activate();
        editorInFront = eventually([&] { return probe.frontmostBundleIdentifier() == "org.example.Editor"; }, 2);
    }
    ASSERT_TRUE(editorInFront) << probe.frontmostBundleIdentifier().value_or("none");
    gtk.activate();
    EXPECT_TRUE(eventually([&] { return probe.frontmostBundleIdentifier() == "org.example.Gtk"; }))
        << probe.frontmostBundleIdentifier().value_or("none");
}

namespace {

// Moves the pointer somewhere else: real input through XTest.
void input() {
    static int step = 0;
    step = (step + 1) % 50;
    const std::string at = std::to_string(10 + step * 7);
    quenby::testing::runProgram({"xdotool", "mousemove", at, at});
}

}  // namespace

// Observers hear of the idle threshold and of the input after it, from the
// server's alarms and from the polled fallback alike; the answers agree.
TEST(X11DesktopActivityProbe, TellsObserversWhenTheDesktopTurnsIdleAndWhenInputComesBack) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the platform tests run under Xvfb";
    for (const bool polled : {false, true}) {
        SCOPED_TRACE(polled ? "polled" : "alarms");
        quenby::testing::FakeWorkspace workspace;
        X11DesktopActivityProbe probe(workspace, {.refreshSeconds = 0.1, .x11Session = true, .pollIdleTime = polled});
        ASSERT_TRUE(probe.isConnected());
        EXPECT_EQ(probe.followsIdleAlarms(), !polled) << "Xvfb has the IDLETIME counter";
        constexpr double threshold = 0.8;
        input();
        ASSERT_TRUE(eventually([&] { return probe.secondsSinceLastInput() < threshold; }));

        std::mutex mutex;
        std::vector<bool> told;
        std::optional<double> idleWhenTold;
        const auto token = probe.addIdleObserver(threshold, [&](bool idle) {
            std::lock_guard lock(mutex);
            told.push_back(idle);
            idleWhenTold = probe.secondsSinceLastInput();
        });
        auto toldIs = [&](std::vector<bool> expected) {
            std::lock_guard lock(mutex);
            return told == expected;
        };
        ASSERT_TRUE(eventually([&] { return toldIs({true}); }));
        {
            std::lock_guard lock(mutex);
            ASSERT_TRUE(idleWhenTold);
            EXPECT_GE(*idleWhenTold, threshold);
            EXPECT_LT(*idleWhenTold, threshold + 0.5) << "told when the threshold passed, not much later";
        }
        input();
        ASSERT_TRUE(eventually([&] { return toldIs({true, false}); }));
        EXPECT_LT(probe.secondsSinceLastInput().value_or(99), threshold);
        // Quiet again: told again.
        ASSERT_TRUE(eventually([&] { return toldIs({true, false, true}); }));

        probe.removeIdleObserver(token);
        input();
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        EXPECT_TRUE(toldIs({true, false, true})) << "a removed observer is not called";
    }
}

// With the server's alarms the reading thread sleeps while nobody touches
// anything: once the idle time is exact, a quiet second does not wake it, and
// an observer's threshold wakes it once.
TEST(X11DesktopActivityProbe, AQuietDesktopDoesNotWakeTheReader) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the platform tests run under Xvfb";
    quenby::testing::FakeWorkspace workspace;
    X11DesktopActivityProbe probe(workspace, {.refreshSeconds = 0.1, .x11Session = true});
    ASSERT_TRUE(probe.followsIdleAlarms());
    input();
    ASSERT_TRUE(eventually([&] { return probe.secondsSinceLastInput() < 0.1; }));
    ASSERT_TRUE(eventually([&] { return probe.secondsSinceLastInput() > 0.3; })) << "settled after the input";

    const long before = threadSwitches(X11DesktopActivityProbe::threadName);
    ASSERT_GT(before, 0) << "the reading thread is found by its name";
    const auto idleBefore = probe.secondsSinceLastInput();
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_LE(threadSwitches(X11DesktopActivityProbe::threadName) - before, 1);
    // The idle time still grows with the clock, exact without a read.
    ASSERT_TRUE(idleBefore);
    EXPECT_GE(probe.secondsSinceLastInput().value_or(0), *idleBefore + 1.1);

    std::atomic<int> calls = 0;
    const double threshold = *probe.secondsSinceLastInput() + 0.5;
    const long beforeObserver = threadSwitches(X11DesktopActivityProbe::threadName);
    const auto token = probe.addIdleObserver(threshold, [&](bool) { ++calls; });
    ASSERT_TRUE(eventually([&] { return calls == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(calls, 1);
    // Woken to add the observer and at its threshold.
    EXPECT_LE(threadSwitches(X11DesktopActivityProbe::threadName) - beforeObserver, 3);
    probe.removeIdleObserver(token);
}

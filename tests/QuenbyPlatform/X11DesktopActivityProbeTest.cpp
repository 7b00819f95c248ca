#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "QuenbyPlatform/DesktopEntryIndex.h"
#include "QuenbyPlatform/X11DesktopActivityProbe.h"
#include "QuenbyPlatform/X11Workspace.h"
#include "support/FakeWorkspace.h"
#include "support/PrivateDesktop.h"
#include "support/Subprocess.h"
#include "support/X11TestWindow.h"

using namespace quenby;
using namespace quenby::platform;
using quenby::testing::eventually;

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

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "QuenbyPlatform/DesktopEntryIndex.h"
#include "QuenbyPlatform/X11Displays.h"
#include "QuenbyPlatform/X11Workspace.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"
#include "support/X11TestWindow.h"

using namespace quenby;
using namespace quenby::platform;

namespace {

using TestWindow = quenby::testing::X11TestWindow;

DesktopEntryIndex sampleIndex() {
    return DesktopEntryIndex({{"org.example.Editor", "示例编辑器", "QuenbyEditor"}, {"org.example.Gtk", "GTK 示例", ""}});
}

}  // namespace

TEST(DesktopEntryIndex, ApplicationIdentityRules) {
    const auto index = sampleIndex();
    struct Case {
        std::optional<std::string> gtk;
        std::optional<std::pair<std::string, std::string>> wmClass;
        std::optional<std::string> id;
        std::optional<std::string> name;
    } cases[] = {
        {"org.example.Gtk", std::pair<std::string, std::string>{"gtk", "Gtk"}, "org.example.Gtk", "GTK 示例"},
        {std::nullopt, std::pair<std::string, std::string>{"editor", "QuenbyEditor"}, "org.example.Editor", "示例编辑器"},
        {std::nullopt, std::pair<std::string, std::string>{"quenbyeditor", "Other"}, "org.example.Editor", "示例编辑器"},
        {std::nullopt, std::pair<std::string, std::string>{"navigator", "Firefox-ESR"}, "firefox-esr", "Firefox-ESR"},
        {"com.unknown.App", std::nullopt, "com.unknown.App", std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto identity = identifyApplication(index, c.gtk, c.wmClass);
        EXPECT_EQ(identity.bundleIdentifier, c.id);
        EXPECT_EQ(identity.name, c.name);
    }
}

TEST(DesktopEntryIndex, ReadsEntriesFromXdgFolders) {
    quenby::testing::TempDir dir;
    std::filesystem::create_directories(dir / "data/applications/sub");
    std::ofstream(dir / "data/applications/org.example.Editor.desktop")
        << "[Desktop Entry]\nName=Editor\nName[zh_CN]=编辑器\nStartupWMClass=QuenbyEditor\n[Desktop Action new]\nName=New\n";
    std::ofstream(dir / "data/applications/sub/tool.desktop") << "[Desktop Entry]\nName=Tool\n";
    std::ofstream(dir / "data/applications/hidden.desktop") << "[Desktop Entry]\nName=Hidden\nHidden=true\n";
    quenby::testing::ScopedEnv home("XDG_DATA_HOME", (dir / "data").string());
    quenby::testing::ScopedEnv dirs("XDG_DATA_DIRS", (dir / "none").string());
    const auto index = DesktopEntryIndex::loadFromSystem();
    ASSERT_EQ(index.entries().size(), 2u);
    auto editor = index.match(std::nullopt, "x", "QUENBYEDITOR");
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->id, "org.example.Editor");
    EXPECT_EQ(editor->name, "Editor");
    EXPECT_TRUE(index.match(std::nullopt, "sub-tool", "Whatever")) << "subfolders join the id with a dash";
}

TEST(X11Workspace, FollowsTheActiveWindowAndItsApplication) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the platform tests run under Xvfb";
    // Declared before the workspace: its watch thread may still report while it is destroyed.
    std::mutex m;
    std::condition_variable cv;
    std::vector<RunningApplication> activations;
    auto workspace = X11Workspace::create(sampleIndex());
    ASSERT_TRUE(workspace);
    workspace->addActivationObserver([&](const RunningApplication& app) {
        std::lock_guard lock(m);
        activations.push_back(app);
        cv.notify_all();
    });
    auto waitFor = [&](const std::string& id) {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::seconds(10),
                           [&] { return !activations.empty() && activations.back().bundleIdentifier == id; });
    };

    TestWindow editor("editor", "QuenbyEditor", "草稿.txt - 示例编辑器");
    TestWindow gtk("gtk", "Gtk", "GTK window", "org.example.Gtk");
    // The window manager may still hand the focus to the window mapped last
    // after the editor was activated: activate it until it stays in front.
    std::optional<X11Workspace::ActiveWindow> active;
    for (int attempt = 0; attempt < 5; ++attempt) {
        editor.activate();
        ASSERT_TRUE(waitFor("org.example.Editor"));
        active = workspace->activeWindow();
        if (active && active->windowIdentifier == editor.id()) break;
    }
    ASSERT_TRUE(active);
    EXPECT_EQ(active->title, "草稿.txt - 示例编辑器");
    EXPECT_EQ(active->windowIdentifier, editor.id());
    EXPECT_EQ(active->application.processIdentifier, getpid());
    EXPECT_EQ(active->application.localizedName, "示例编辑器");

    gtk.activate();
    ASSERT_TRUE(waitFor("org.example.Gtk"));
    EXPECT_EQ(workspace->frontmostApplication()->bundleIdentifier, "org.example.Gtk");
}

// With the last window gone the window manager activates none: the desktop
// itself is in front, which is not the same as not knowing.
TEST(X11Workspace, AnEmptyDesktopIsTheDesktopInFront) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the platform tests run under Xvfb";
    auto workspace = X11Workspace::create(sampleIndex());
    ASSERT_TRUE(workspace);
    {
        TestWindow editor("editor", "QuenbyEditor", "草稿.txt - 示例编辑器");
        editor.activate();
        EXPECT_FALSE(workspace->desktopInFront());
    }
    bool inFront = false;
    for (int i = 0; i < 200 && !inFront; ++i) {
        inFront = workspace->desktopInFront();
        if (!inFront) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(inFront);
    EXPECT_EQ(workspace->frontmostApplication(), std::nullopt);
}

// The program's own windows are its own application, whatever their class
// says, so the rules that leave the program out also hold on this desktop.
TEST(X11Workspace, ReportsItsOwnProcessWindowsAsItsOwnApplication) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the platform tests run under Xvfb";
    auto workspace = X11Workspace::create(sampleIndex(),
                                          X11Workspace::OwnApplication{getpid(), "com.quenby.app", "Ambrel"});
    ASSERT_TRUE(workspace);

    // Its class would name it "ambrel"; the process makes it this application.
    TestWindow own("ambrel", "Ambrel", "Ambrel");
    own.activate();  // returns once the window is active
    const auto front = workspace->frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->bundleIdentifier, "com.quenby.app");
    EXPECT_EQ(front->localizedName, "Ambrel");
    EXPECT_EQ(front->processIdentifier, getpid());
}

TEST(X11Displays, ReportsTheScreenAndGrowingIdleTime) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the platform tests run under Xvfb";
    auto displays = X11Displays::open();
    ASSERT_TRUE(displays);
    auto online = displays->onlineDisplays();
    ASSERT_TRUE(online);
    ASSERT_FALSE(online->empty());
    EXPECT_FALSE(online->front().asleep);
    EXPECT_FALSE(displays->hasMirroredDisplays());

    quenby::testing::runProgram({"xdotool", "mousemove", "5", "5"});
    quenby::testing::runProgram({"xdotool", "mousemove", "50", "50"});
    auto first = displays->secondsSinceLastInput();
    ASSERT_TRUE(first);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    auto second = displays->secondsSinceLastInput();
    ASSERT_TRUE(second);
    EXPECT_GE(*second - *first, 1.0);
    quenby::testing::runProgram({"xdotool", "mousemove", "60", "60"});
    EXPECT_LT(*displays->secondsSinceLastInput(), *second);
}

TEST(X11Displays, MirroringLooksAtTheFirstSixteenOutputsOnly) {
    // Seventeen side-by-side outputs, each on its own CRTC.
    auto row = [] {
        std::vector<X11Displays::OutputPlacement> outputs;
        for (int i = 0; i < 17; ++i) outputs.push_back({static_cast<unsigned long>(100 + i), i * 1920, 0});
        return outputs;
    };
    struct Case {
        const char* name;
        std::size_t copyOf;  // which output the last changed one repeats
        std::size_t changed;
        bool mirrored;
    } cases[] = {
        {"the sixteenth repeats the first", 0, 15, true},
        {"only the seventeenth repeats the first", 0, 16, false},
        {"the second repeats the first", 0, 1, true},
    };
    EXPECT_FALSE(X11Displays::anyMirrored(row()));
    EXPECT_FALSE(X11Displays::anyMirrored({}));
    for (const auto& c : cases) {
        auto sameOrigin = row();
        sameOrigin[c.changed].x = sameOrigin[c.copyOf].x;
        EXPECT_EQ(X11Displays::anyMirrored(sameOrigin), c.mirrored) << c.name << " (origin)";
        auto sameCrtc = row();
        sameCrtc[c.changed].crtc = sameCrtc[c.copyOf].crtc;
        EXPECT_EQ(X11Displays::anyMirrored(sameCrtc), c.mirrored) << c.name << " (CRTC)";
    }
}

// Start at login in the real program on a private desktop: the general
// page's switch, flipped over AT-SPI as assistive technology would, writes the
// autostart entry of this program into the scratch configuration folder, and
// flipped back removes it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "QuenbyApp/ui/EndToEndSteps.h"
#include "support/AppUnderTest.h"
#include "support/PrivateDesktop.h"

using quenby::testing::atspi;
using quenby::testing::eventually;
using quenby::testing::readAll;
using quenby::testing::Subprocess;
using quenby::testing::windowAppears;
namespace fs = std::filesystem;

TEST(LaunchAtLoginEndToEndTest, TheSwitchWritesAndRemovesTheAutostartEntry) {
    quenby::testing::AppUnderTest session;
    ASSERT_TRUE(session.logindReady()) << "the mock logind did not start";
    ASSERT_TRUE(session.desktopReady()) << "the desktop or the accessibility bus did not start";
    const fs::path entry = session.dir() / "config" / "autostart" / "com.quenby.app.desktop";

    // Leak checks off, as in the other tests driven over AT-SPI.
    Subprocess app(session.command({AMBREL_EXECUTABLE}, {"ASAN_OPTIONS=detect_leaks=0"}), true);
    ASSERT_TRUE(windowAppears("^Ambrel$")) << "the main window never appeared";

    // The general page, reached by its sidebar row.
    const char* kSwitch = "登录电脑后自动启动Ambrel";
    ASSERT_TRUE(quenby::testing::clickSidebarRowsUntilShown(kSwitch)) << app.output();

    ASSERT_TRUE(eventually([&] { return atspi("on", kSwitch); }, 20)) << app.output();
    ASSERT_TRUE(eventually([&] { return fs::exists(entry); }, 20)) << "no autostart entry\n" << app.output();
    const std::string text = readAll(entry);
    EXPECT_NE(text.find("[Desktop Entry]"), std::string::npos) << text;
    EXPECT_NE(text.find("Exec="), std::string::npos) << text;
    EXPECT_NE(text.find("ambrel"), std::string::npos) << text;

    ASSERT_TRUE(eventually([&] { return atspi("press", kSwitch); }, 20)) << app.output();
    EXPECT_TRUE(eventually([&] { return !fs::exists(entry); }, 20)) << "the entry stayed\n" << app.output();
    EXPECT_TRUE(app.running());
    quenby::testing::expectCleanExitOnSigterm(app, app.output());
}

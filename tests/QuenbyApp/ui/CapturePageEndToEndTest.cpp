// The capture page of the real program. Clearing the recorded history:
// through the page's button and its confirmation (pressed over AT-SPI, as
// assistive technology would), the recorded segments go, and capture goes on
// writing new ones. Privacy rules it cannot read: nothing is recorded until
// the default rules are chosen there.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "QuenbyApp/ui/EndToEndSteps.h"
#include "QuenbyCore/foundation/FileIO.h"
#include "support/AppUnderTest.h"
#include "support/PrivateDesktop.h"

using quenby::testing::atspi;
using quenby::testing::eventually;
using quenby::testing::fixture;
using quenby::testing::readAll;
using quenby::testing::runProgram;
using quenby::testing::ScopedEnv;
using quenby::testing::Subprocess;
using quenby::testing::windowAppears;
using quenby::testing::xdotool;
namespace fs = std::filesystem;

namespace {

class CapturePageEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session_.logindReady()) << "the mock logind did not start";
        ASSERT_TRUE(session_.desktopReady()) << "the desktop or the accessibility bus did not start";
        session_.writePreferences(R"({"ambrel.runtimeEnabled":true})");
    }

    fs::path segments() const { return session_.dataRoot() / "event-stream" / "segments"; }

    // Every segment's events, and how many segment event files there are.
    std::string allEvents(size_t* files = nullptr) const {
        std::string all;
        size_t count = 0;
        std::error_code ec;
        if (!fs::exists(segments(), ec)) return all;
        // The program may be deleting the folders meanwhile (a clear): what is gone reads as gone.
        for (fs::recursive_directory_iterator it(segments(), ec), end; !ec && it != end; it.increment(ec))
            if (it->is_regular_file(ec) && it->path().filename() == "events.jsonl") {
                all += readAll(it->path()) + "\n";
                ++count;
            }
        if (files) *files = count;
        return all;
    }

    bool recorded(const std::string& title) const { return allEvents().find(title) != std::string::npos; }

    // Switches between the main window and `title` until capture has written it.
    bool switchUntilRecorded(const std::string& title, double seconds) const {
        return eventually(
            [&] {
                if (recorded(title)) return true;
                xdotool({"search", "--onlyvisible", "--name", "^Ambrel$", "windowactivate"});
                xdotool({"search", "--onlyvisible", "--name", "^" + title + "$", "windowactivate"});
                return false;
            },
            seconds);
    }

    quenby::testing::AppUnderTest session_;
};

}  // namespace

TEST_F(CapturePageEndToEndTest, ClearingHistoryDeletesTheSegmentsAndCaptureGoesOn) {
    // Leak checks off, as in the other tests driven over AT-SPI: Qt's
    // accessibility bridge leaves D-Bus calls of the assistive client pending at exit.
    Subprocess app(session_.command({AMBREL_EXECUTABLE}, {"ASAN_OPTIONS=detect_leaks=0"}), true);
    ASSERT_TRUE(windowAppears("^Ambrel$")) << "the main window never appeared";

    const std::string before = "Ambrel history before " + std::to_string(getpid());
    // GTK test windows: their titles reach the events through the accessibility bus.
    ScopedEnv gtkModules{"GTK_MODULES", "gail:atk-bridge"};
    auto first = std::make_unique<Subprocess>(
        std::vector<std::string>{"/usr/bin/python3", fixture("gtk-test-window.py").string(), before});
    ASSERT_TRUE(first->waitForOutput("ready", 30)) << "the GTK test window did not start";
    ASSERT_TRUE(switchUntilRecorded(before, 60)) << "capture never recorded the first window\n" << app.output();
    // Gone before the clear, so that capture cannot record it again afterwards.
    first.reset();
    xdotool({"search", "--onlyvisible", "--name", "^Ambrel$", "windowactivate"});

    // The capture page, its clear button, then the confirmation's own button.
    ASSERT_TRUE(quenby::testing::clickSidebarRowsUntilShown("运行状态")) << app.output();
    // The data card is the page's last: scroll down to it (only shown elements are offered).
    ASSERT_TRUE(quenby::testing::scrollPageUntilShown("清除原始记录", "本地数据")) << app.output();
    ASSERT_TRUE(eventually([] { return atspi("press", "清除原始记录", "本地数据"); }, 20)) << app.output();
    ASSERT_TRUE(eventually([] { return atspi("press", "清除原始记录", "清除所有原始记录？"); }, 20))
        << "the confirmation never offered its destructive choice\n" << app.output();

    // Nothing recorded before the clear is left.
    ASSERT_TRUE(eventually([&] { return !recorded(before); }, 20))
        << "the first window is still in the segments:\n" << allEvents() << "\n" << app.output();

    // Capture goes on: a new window lands in a new segment file.
    const std::string after = "Ambrel history after " + std::to_string(getpid());
    Subprocess second({"/usr/bin/python3", fixture("gtk-test-window.py").string(), after});
    ASSERT_TRUE(second.waitForOutput("ready", 30)) << "the GTK test window did not start";
    ASSERT_TRUE(switchUntilRecorded(after, 60)) << "capture wrote nothing after the clear\n" << app.output();
    size_t files = 0;
    const std::string events = allEvents(&files);
    EXPECT_GE(files, 1u);
    EXPECT_EQ(events.find(before), std::string::npos);
    EXPECT_TRUE(app.running());

    quenby::testing::expectCleanExitOnSigterm(app, app.output());
}

// Privacy rules the program cannot read: it records no window while the capture
// page offers the default rules, keeps the file aside, and records again once
// they are chosen.
TEST_F(CapturePageEndToEndTest, UnreadableRulesRecordNothingUntilTheDefaultsAreChosen) {
    const fs::path rules = session_.dataRoot() / "observation-settings.json";
    quenby::createPrivateDirectories(session_.dataRoot());
    quenby::writeFileAtomically(rules, R"({"excluded":["bank.example"]})");
    Subprocess app(session_.command({AMBREL_EXECUTABLE}, {"ASAN_OPTIONS=detect_leaks=0"}), true);
    ASSERT_TRUE(windowAppears("^Ambrel$")) << "the main window never appeared";

    const std::string title = "Ambrel rules probe " + std::to_string(getpid());
    ScopedEnv gtkModules{"GTK_MODULES", "gail:atk-bridge"};
    Subprocess probe({"/usr/bin/python3", fixture("gtk-test-window.py").string(), title});
    ASSERT_TRUE(probe.waitForOutput("ready", 30)) << "the GTK test window did not start";
    // The same switching records the window within seconds once rules are known.
    EXPECT_FALSE(switchUntilRecorded(title, 10)) << "recorded without the user's rules:\n" << allEvents();
    EXPECT_TRUE(allEvents().empty()) << allEvents();
    EXPECT_FALSE(fs::exists(rules)) << "the unreadable file is still in place";
    size_t copies = 0;
    for (const auto& entry : fs::directory_iterator(session_.dataRoot()))
        if (entry.path().filename().string().starts_with("observation-settings.json.damaged-")) {
            EXPECT_EQ(readAll(entry.path()), R"({"excluded":["bank.example"]})");
            ++copies;
        }
    EXPECT_EQ(copies, 1u);

    xdotool({"search", "--onlyvisible", "--name", "^Ambrel$", "windowactivate"});
    ASSERT_TRUE(quenby::testing::clickSidebarRowsUntilShown("恢复默认规则")) << app.output();
    ASSERT_TRUE(eventually([] { return atspi("press", "恢复默认规则"); }, 20)) << app.output();
    ASSERT_TRUE(switchUntilRecorded(title, 60)) << "capture wrote nothing after the defaults\n" << app.output();
    EXPECT_TRUE(fs::exists(rules)) << "the default rules were not saved";
    EXPECT_TRUE(app.running());

    quenby::testing::expectCleanExitOnSigterm(app, app.output());
}

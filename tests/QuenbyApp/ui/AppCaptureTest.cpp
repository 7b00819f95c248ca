// The real program on a private desktop: an X server with a window manager, a
// session bus with the accessibility bus, a mock logind on a private system
// bus, and scratch data, config and runtime folders. A window switch must land
// in the segment files, and a SIGTERM must close the segment on the way out.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "support/AppUnderTest.h"
#include "support/PrivateDesktop.h"

using namespace quenby::testing;
namespace fs = std::filesystem;

namespace {

class AppCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session_.logindReady()) << "the mock logind did not start";
        ASSERT_TRUE(session_.desktopReady()) << "the desktop or the accessibility bus did not start";
        // The runtime switch is on, as after the user's first choice.
        session_.writePreferences(R"({"ambrel.runtimeEnabled":true})");
    }

    fs::path root() const { return session_.dataRoot() / "event-stream"; }

    // Every file under the segment root named `name`, concatenated.
    std::string filesNamed(const std::string& name) const {
        std::string all;
        std::error_code ec;
        if (!fs::exists(root(), ec)) return all;
        for (const auto& entry : fs::recursive_directory_iterator(root(), ec))
            if (entry.is_regular_file() && entry.path().filename() == name) all += readAll(entry.path()) + "\n";
        return all;
    }

    AppUnderTest session_;
};

}  // namespace

TEST_F(AppCaptureTest, WindowSwitchLandsInTheSegmentAndSigtermClosesIt) {
    Subprocess app(session_.command({AMBREL_EXECUTABLE}), true);
    ASSERT_TRUE(windowAppears("^Ambrel$")) << "the main window never appeared";

    const std::string title = "Ambrel capture probe " + std::to_string(getpid());
    Subprocess other({"xmessage", "-title", title, "-name", "ambrelprobe", title});
    ASSERT_EQ(xdotool({"search", "--sync", "--onlyvisible", "--name", "^" + title + "$", "windowactivate", "--sync"}), 0);

    // Switch back and forth until the probe's activation shows up: capture
    // starts asynchronously after launch, so the first switch may come before it.
    // xmessage has no accessibility and no _NET_WM_PID: it is known by its WM_CLASS.
    const std::string probeIdentifier = "\"bundleIdentifier\":\"xmessage\"";
    const auto probeActivated = [&] {
        std::istringstream lines(filesNamed("events.jsonl"));
        for (std::string line; std::getline(lines, line);)
            if (line.find("\"application.activated\"") != std::string::npos &&
                line.find(probeIdentifier) != std::string::npos)
                return true;
        return false;
    };
    const bool recorded = eventually(
        [&] {
            if (probeActivated()) return true;
            xdotool({"search", "--onlyvisible", "--name", "^Ambrel$", "windowactivate"});
            xdotool({"search", "--onlyvisible", "--name", "^" + title + "$", "windowactivate"});
            return false;
        },
        60);
    ASSERT_TRUE(recorded) << "no application.activated line for the probe under " << root() << ":\n"
                          << filesNamed("events.jsonl") << "\nambrel said:\n"
                          << app.output();
    EXPECT_TRUE(app.running());

    // SIGTERM takes the quit path: pending writes flushed, the segment closed.
    ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_TRUE(eventually([&] { return !app.running(); }, 30)) << "ambrel did not exit after SIGTERM:\n" << app.output();
    const std::string metadata = filesNamed("metadata.json");
    EXPECT_FALSE(metadata.empty()) << "no segment metadata written at quit";
}

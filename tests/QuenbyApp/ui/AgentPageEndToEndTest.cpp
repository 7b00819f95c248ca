// A new user's road to automatic memory in the real program, with nothing
// prepared by hand: a fake Claude Code on PATH is discovered and listed on the
// agent page; its connection test, the choice of it, the consent to share
// content and the run switch are all given through the window's controls (by
// AT-SPI, as assistive technology would press them); then a recorded
// 10-minute window becomes a memory.
//
// The program's wall clock is moved by libfaketime so that it starts shortly
// before a 10-minute boundary; its monotonic clocks stay real.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "QuenbyCore/agents/AgentBindingSettingsStore.h"
#include "QuenbyCore/events/SegmentStore.h"
#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/memory/store/MemoryResource.h"
#include "QuenbyApp/ui/EndToEndSteps.h"
#include "support/AppUnderTest.h"
#include "support/FakeClockLaunch.h"
#include "support/PrivateDesktop.h"

using quenby::testing::atspi;
using quenby::testing::clickSidebarRowsUntilShown;
using quenby::testing::eventually;
using quenby::testing::fixture;
using quenby::testing::kLibFaketime;
using quenby::testing::realUnixSeconds;
using quenby::testing::readAll;
using quenby::testing::runProgram;
using quenby::testing::ScopedEnv;
using quenby::testing::Subprocess;
using quenby::testing::windowAppears;
using quenby::testing::xdotool;
namespace fs = std::filesystem;

namespace {

constexpr int64_t kWindow = 600;
// Fake seconds from the start to the end of the window it records in: start-up,
// discovery, four controls and one window switch.
constexpr int64_t kLead = 75;
// After the boundary: the 60-second memory timer, one agent run and slack.
constexpr int64_t kMemoryDeadline = kLead + 60 + 45;

class AgentPageEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session_.logindReady()) << "the mock logind did not start";
        ASSERT_TRUE(session_.desktopReady()) << "the desktop or the accessibility bus did not start";
        ASSERT_TRUE(fs::exists(kLibFaketime)) << "libfaketime is not installed (package libfaketime)";
        quenby::createPrivateDirectories(record());
    }

    fs::path record() const { return session_.dir() / "agent-record"; }
    fs::path memories() const { return session_.dataRoot() / "memories"; }
    fs::path appLog() const { return session_.dir() / "ambrel.log"; }

    // The program with the fake Claude Code as the only program on its PATH,
    // standard error in appLog() and its wall clock `offset` seconds from the real one.
    std::vector<std::string> launchCommand(int64_t offset) const {
        session_.provide(fixture("e2e-ui/claude"));
        return session_.command(quenby::testing::fakeClockLaunchCommand(
            appLog(), offset, {"QUENBY_FAKE_RECORD=" + record().string()}, AMBREL_EXECUTABLE));
    }

    std::string progress() const {
        std::ostringstream out;
        out << "agent calls:\n" << readAll(record() / "calls.log");
        out << "agent settings:\n" << readAll(session_.dataRoot() / "agent-bindings.json");
        out << "\npreferences:\n" << readAll(session_.configRoot() / "preferences.json");
        const std::string log = readAll(appLog());
        out << "\nambrel's log (last 3000 bytes):\n" << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
        return out.str();
    }

    quenby::testing::AppUnderTest session_;
};

}  // namespace

TEST_F(AgentPageEndToEndTest, ConnectingAnAgentOnThePageLeadsToAMemory) {
    ASSERT_FALSE(fs::exists(session_.dataRoot() / "agent-bindings.json"));
    const int64_t realStart = realUnixSeconds();
    const int64_t boundary = (realStart / kWindow + 1) * kWindow;
    const int64_t offset = boundary - kLead - realStart;
    const auto launched = std::chrono::steady_clock::now();
    const auto secondsLeft = [&](int64_t budget) {
        return budget - std::chrono::duration<double>(std::chrono::steady_clock::now() - launched).count();
    };

    Subprocess app(launchCommand(offset));
    ASSERT_TRUE(windowAppears("^Ambrel$"))
        << "the main window never appeared\n" << progress();

    // The window opens on 首页; the Agent page, reached through the sidebar,
    // lists the discovered agent, signed in and waiting for its test.
    ASSERT_TRUE(clickSidebarRowsUntilShown("待连接", 40, "Claude Code"))
        << "the agent page never listed Claude Code as waiting for its test\n" << progress();
    ASSERT_TRUE(eventually([] { return atspi("press", "完成连接", "Claude Code"); }, 20)) << progress();
    ASSERT_TRUE(eventually([] { return atspi("exists", "已连接", "Claude Code"); }, 30))
        << "the connection test did not make the agent ready\n" << progress();

    // Choose it (discovery may have chosen it already), allow content, switch Ambrel on.
    ASSERT_TRUE(eventually(
        [] { return atspi("exists", "当前记忆 Agent", "Claude Code") || atspi("press", "设为记忆 Agent", "Claude Code"); },
        20))
        << progress();
    ASSERT_TRUE(eventually([] { return atspi("on", "允许所选本地 Agent 接收观察内容"); }, 20)) << progress();
    ASSERT_TRUE(eventually([] { return atspi("on", "Ambrel", "观察内容共享"); }, 20)) << progress();
    ASSERT_TRUE(eventually(
        [&] {
            try {
                const auto s = quenby::AgentBindingSettingsStore(session_.dataRoot()).load();
                return s.selectedAgentID == std::optional<std::string>("claude-code") && s.allowObservedContent;
            } catch (const std::exception&) {
                return false;  // caught mid-replace
            }
        },
        20))
        << "the choice and the consent were not saved\n" << progress();

    // A window switch inside the window that is about to close.
    const quenby::Timestamp windowStart = quenby::Timestamp::fromWholeUnixSeconds(boundary - kWindow);
    const fs::path windowEvents = session_.dataRoot() / "event-stream" / "segments" /
                                  quenby::SegmentStore::segmentName(windowStart) / "events.jsonl";
    const std::string title = "Ambrel agent page probe " + std::to_string(getpid());
    ScopedEnv gtkModules{"GTK_MODULES", "gail:atk-bridge"};
    Subprocess gtk({"/usr/bin/python3", fixture("gtk-test-window.py").string(), title});
    ASSERT_TRUE(gtk.waitForOutput("ready", 30)) << "the GTK test window did not start";
    ASSERT_TRUE(quenby::testing::switchUntilRecorded(windowEvents, title, secondsLeft(kLead - 3))) << "the switch was not recorded in " << windowEvents << " before the window closed\n"
                          << progress();

    std::vector<quenby::MemoryResource> index;
    bool died = false;
    const bool listed = eventually(
        [&] {
            if (!app.running()) return died = true;
            try {
                index = quenby::decodeJSON<std::vector<quenby::MemoryResource>>(readAll(memories() / "index.json"));
            } catch (const std::exception&) {
                return false;  // not written yet
            }
            return !index.empty();
        },
        secondsLeft(kMemoryDeadline));
    ASSERT_FALSE(died) << "ambrel ended before writing a memory\n" << progress();
    ASSERT_TRUE(listed) << "no memory within " << kMemoryDeadline - kLead << " s after the window closed\n"
                        << progress();
    ASSERT_EQ(index.size(), 1u) << progress();
    EXPECT_EQ(index.front().windowStartedAt(), windowStart);
    EXPECT_EQ(index.front().providerID(), "claude-code");
    EXPECT_NE(readAll(record() / "memory-prompt.txt").find(title), std::string::npos);

    quenby::testing::expectCleanExitOnSigterm(app, progress());
}

// The road from observation to memory in the real program: a window switch on a
// private desktop is recorded in the current segment, and once that 10-minute
// window has closed the automatic memory pass sends it to a custom agent
// program and stores the reply as a memory document listed by both indexes.
//
// The program's wall clock is moved by libfaketime so that it starts shortly
// before a 10-minute boundary; its monotonic clocks stay real, so its timers
// fire at their real intervals.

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
#include "QuenbyCore/memory/store/MemoryPreview.h"
#include "QuenbyCore/memory/store/MemoryResource.h"
#include "QuenbyApp/ui/EndToEndSteps.h"
#include "support/AppUnderTest.h"
#include "support/FakeClockLaunch.h"
#include "support/PrivateDesktop.h"
#include "SelectedAgentSetup.h"

using quenby::testing::eventually;
using quenby::testing::fixture;
using quenby::testing::kLibFaketime;
using quenby::testing::realUnixSeconds;
using quenby::testing::readAll;
using quenby::testing::ScopedEnv;
using quenby::testing::Subprocess;
using quenby::testing::windowAppears;
using quenby::testing::xdotool;
namespace fs = std::filesystem;

namespace {

constexpr const char* kAgentID = "e2e-agent";
constexpr int64_t kWindow = 600;
// Fake seconds between the program's start and the end of the window it records
// in: enough for start-up and one window switch while CTest runs the heaviest
// tests beside it (45 s once fell short), short enough to keep the test near
// two and a half minutes.
constexpr int64_t kLead = 75;
// After the boundary: the 60-second memory timer, one agent run and slack.
constexpr int64_t kMemoryDeadline = kLead + 60 + 45;

// The last `count` lines of `text`.
std::string tail(const std::string& text, size_t count) {
    size_t pos = text.size();
    for (size_t n = 0; n <= count && pos > 0; ++n) {
        pos = text.rfind('\n', pos - 1);
        if (pos == std::string::npos) return text;
    }
    return text.substr(pos + 1);
}

class AppMemoryEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session_.logindReady()) << "the mock logind did not start";
        ASSERT_TRUE(session_.desktopReady()) << "the desktop or the accessibility bus did not start";
        ASSERT_TRUE(fs::exists(kLibFaketime)) << "libfaketime is not installed (package libfaketime)";
        session_.writePreferences(R"({"ambrel.runtimeEnabled":true})");
        quenby::createPrivateDirectories(record());

        // A custom agent that passed the live test before, selected, with the
        // user's consent to receive observed content.
        quenby::testing::saveSelectedAgent(session_.dataRoot(), kAgentID, "E2E Agent", "e2e/fake-agent", 60);
    }

    fs::path record() const { return session_.dir() / "agent-record"; }
    fs::path segments() const { return session_.dataRoot() / "event-stream" / "segments"; }
    fs::path memories() const { return session_.dataRoot() / "memories"; }
    fs::path appLog() const { return session_.dir() / "ambrel.log"; }

    // The program, its standard error in appLog(), its wall clock `offset`
    // seconds from the real one.
    std::vector<std::string> launchCommand(int64_t offset) const {
        return session_.command(quenby::testing::fakeClockLaunchCommand(
            appLog(), offset, {"QUENBY_FAKE_RECORD=" + record().string()}, AMBREL_EXECUTABLE));
    }

    // What the program and its agent did so far, for failure messages.
    std::string progress() const {
        std::ostringstream out;
        out << "segments:";
        std::error_code ec;
        if (fs::exists(segments(), ec))
            for (const auto& entry : fs::directory_iterator(segments(), ec)) out << ' ' << entry.path().filename();
        out << "\nmemory folder:";
        if (fs::exists(memories(), ec))
            for (const auto& entry : fs::recursive_directory_iterator(memories(), ec))
                out << ' ' << fs::relative(entry.path(), memories(), ec);
        out << "\nagent calls:\n" << readAll(record() / "calls.log");
        out << "agent settings:\n" << readAll(session_.dataRoot() / "agent-bindings.json");
        out << "\nambrel's last log lines:\n" << tail(readAll(appLog()), 40);
        return out.str();
    }

    quenby::testing::AppUnderTest session_;
};

}  // namespace

TEST_F(AppMemoryEndToEndTest, RecordedWindowBecomesAMemoryListedByBothIndexes) {
    // The program's clock starts kLead seconds before a 10-minute boundary.
    const int64_t realStart = realUnixSeconds();
    const int64_t boundary = (realStart / kWindow + 1) * kWindow;
    const int64_t offset = boundary - kLead - realStart;
    const auto launched = std::chrono::steady_clock::now();
    const auto secondsLeft = [&](int64_t budget) {
        return budget - std::chrono::duration<double>(std::chrono::steady_clock::now() - launched).count();
    };
    const quenby::Timestamp windowStart = quenby::Timestamp::fromWholeUnixSeconds(boundary - kWindow);
    const fs::path windowEvents = segments() / quenby::SegmentStore::segmentName(windowStart) / "events.jsonl";

    Subprocess app(launchCommand(offset));
    ASSERT_TRUE(windowAppears("^Ambrel$"))
        << "the main window never appeared\n" << progress();

    // At start the settings are merged with the discovered agents and saved
    // again: the selection and the consent given for it must survive that.
    ASSERT_TRUE(eventually(
        [&] {
            try {
                return quenby::AgentBindingSettingsStore(session_.dataRoot()).load().agents.size() > 1;
            } catch (const std::exception&) {
                return false;  // caught mid-replace
            }
        },
        30))
        << "the agent settings were never saved at start\n" << progress();
    const auto stored = quenby::AgentBindingSettingsStore(session_.dataRoot()).load();
    EXPECT_EQ(stored.selectedAgentID, std::optional<std::string>(kAgentID));
    EXPECT_TRUE(stored.allowObservedContent) << "consent was dropped at start";

    // A window switch to the GTK window, inside the window that is about to close.
    const std::string title = "Ambrel memory probe " + std::to_string(getpid());
    ScopedEnv gtkModules{"GTK_MODULES", "gail:atk-bridge"};
    Subprocess gtk({"/usr/bin/python3", fixture("gtk-test-window.py").string(), title});
    ASSERT_TRUE(gtk.waitForOutput("ready", 30)) << "the GTK test window did not start";
    ASSERT_TRUE(quenby::testing::switchUntilRecorded(windowEvents, title, secondsLeft(kLead - 3))) << "the switch to the GTK window was not recorded in " << windowEvents
                          << " before the window closed\n" << progress();

    // Past the boundary, within the timer's minute: a memory of that window in
    // "memories/resources", listed by both indexes.
    std::vector<quenby::MemoryResource> index;
    std::vector<quenby::MemoryPreview> previews;
    bool died = false;
    const bool listed = eventually(
        [&] {
            if (!app.running()) return died = true;
            try {
                index = quenby::decodeJSON<std::vector<quenby::MemoryResource>>(readAll(memories() / "index.json"));
                previews = quenby::decodeJSON<std::vector<quenby::MemoryPreview>>(
                    readAll(memories() / "preview-index.json"));
            } catch (const std::exception&) {
                return false;  // not written yet
            }
            return !index.empty() && !previews.empty();
        },
        secondsLeft(kMemoryDeadline));
    ASSERT_FALSE(died) << "ambrel ended before writing a memory\n" << progress();
    ASSERT_TRUE(listed) << "no memory was listed within " << kLead << " s of start-up and "
                        << kMemoryDeadline - kLead << " s after the window closed\n" << progress();
    ASSERT_EQ(index.size(), 1u) << progress();
    const quenby::MemoryResource& memory = index.front();
    EXPECT_EQ(memory.granularity(), quenby::MemoryGranularity::tenMinutes);
    EXPECT_EQ(memory.windowStartedAt(), windowStart);
    EXPECT_EQ(memory.title(), "检查测试窗口");
    EXPECT_EQ(memory.providerID(), kAgentID);
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_EQ(previews.front().id, memory.id());
    EXPECT_EQ(previews.front().resourceFilename, memory.resourceFilename());
    const std::string document = readAll(memories() / "resources" / memory.resourceFilename());
    EXPECT_NE(document.find("Switched to the window with the entry and the button."), std::string::npos)
        << "document:\n" << document;
    // The agent was shown the recorded switch.
    EXPECT_NE(readAll(record() / "memory-prompt.txt").find(title), std::string::npos);

    // SIGTERM takes the quit path and the program ends cleanly.
    quenby::testing::expectCleanExitOnSigterm(app, tail(readAll(appLog()), 40));
}

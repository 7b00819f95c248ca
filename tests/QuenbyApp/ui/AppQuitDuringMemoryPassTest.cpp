// A quit from outside while the automatic memory pass waits for its agent: the
// real program, started over a recorded window that has no memory yet, runs
// the pass at start-up against an agent that never answers. SIGTERM, SIGINT
// and SIGHUP must each stop the pass, end the agent's whole process group,
// wait for the job and let the program end normally, with no sanitizer report.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "QuenbyCore/memory/questions/HistorySegmentStore.h"
#include "SelectedAgentSetup.h"
#include "support/AppUnderTest.h"
#include "support/PrivateDesktop.h"

using quenby::testing::eventually;
using quenby::testing::readAll;
using quenby::testing::Subprocess;
namespace fs = std::filesystem;

namespace {

constexpr const char* kAgentID = "sleeping-agent";

// The processes of group `pgid` that have not ended (zombies do not count).
std::vector<pid_t> liveMembers(pid_t pgid) {
    std::vector<pid_t> members;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string stat;
        try {
            stat = readAll(entry.path() / "stat");
        } catch (const std::exception&) {
            continue;  // ended between the listing and the read
        }
        // "pid (comm) state ppid pgrp ...": comm may hold spaces, so read after its ')'.
        const auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 1));
        char state = 0;
        long ppid = 0, pgrp = 0;
        rest >> state >> ppid >> pgrp;
        if (pgrp == pgid && state != 'Z') members.push_back(std::stoi(name));
    }
    return members;
}

struct QuitSignal {
    int number;
    const char* name;
};

class AppQuitDuringMemoryPassTest : public ::testing::TestWithParam<QuitSignal> {
protected:
    void SetUp() override {
        ASSERT_TRUE(session_.logindReady()) << "the mock logind did not start";
        ASSERT_TRUE(session_.desktopReady()) << "the desktop or the accessibility bus did not start";
        session_.writePreferences(R"({"ambrel.runtimeEnabled":true})");
        quenby::createPrivateDirectories(record());

        // One window switch recorded half an hour ago: a completed 10-minute
        // window without a memory, which the start-up pass takes first.
        const quenby::Timestamp recordedAt = quenby::SystemClock::shared().now().addingSeconds(-1800);
        {
            const quenby::ManualClock clock(recordedAt);
            auto store = quenby::makeHistorySegmentStore(session_.dataRoot() / "event-stream", 600, clock);
            store->append(
                quenby::HistoryEvent(quenby::Uuid::random(), recordedAt, quenby::HistoryEventKind::windowChanged,
                                     quenby::ApplicationContext{"文本编辑器", 4242, "org.example.Editor", false},
                                     quenby::WindowContext{"季度报表", std::nullopt, 7}, std::nullopt, std::nullopt,
                                     std::nullopt, std::nullopt, std::nullopt));
        }

        // The agent passed its live test an hour ago and may receive observed content.
        quenby::testing::saveSelectedAgent(session_.dataRoot(), kAgentID, "Sleeping Agent", "e2e/sleeping-agent", 600);
    }

    fs::path record() const { return session_.dir() / "agent-record"; }
    fs::path appLog() const { return session_.dir() / "ambrel.log"; }

    // The program with its standard error in appLog(), under the sanitizer
    // options of the run (leak checking included).
    std::vector<std::string> launchCommand() const {
        return session_.command({"/bin/sh", "-c", "exec \"$@\" 2>\"$0\"", appLog().string(), AMBREL_EXECUTABLE},
                                {"QUENBY_FAKE_RECORD=" + record().string()});
    }

    quenby::testing::AppUnderTest session_;
};

}  // namespace

TEST_P(AppQuitDuringMemoryPassTest, StopsThePassEndsTheAgentGroupAndExitsCleanly) {
    Subprocess app(launchCommand());
    const fs::path running = record() / "sleeping-agent";
    ASSERT_TRUE(eventually([&] { return fs::exists(running) || !app.running(); }, 90) && app.running())
        << "the memory pass never reached the agent\n"
        << readAll(appLog());
    pid_t agentPid = 0, helperPid = 0;
    std::istringstream(readAll(running)) >> agentPid >> helperPid;
    const pid_t group = ::getpgid(agentPid);
    ASSERT_GT(group, 0) << "the agent is not running";
    ASSERT_EQ(::getpgid(helperPid), group) << "the helper left the agent's group";
    ASSERT_NE(group, ::getpgid(app.pid())) << "the agent does not run in a group of its own";

    ASSERT_EQ(::kill(app.pid(), GetParam().number), 0);
    int status = 0;
    ASSERT_TRUE(eventually([&] { return ::waitpid(app.pid(), &status, WNOHANG) == app.pid(); }, 60))
        << "ambrel did not exit after " << GetParam().name << "\n"
        << readAll(appLog());

    const std::string log = readAll(appLog());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "ambrel ended with status " << status << "\n" << log;
    EXPECT_EQ(log.find("Sanitizer"), std::string::npos) << log;
    EXPECT_EQ(log.find("runtime error"), std::string::npos) << log;
    // The pass was stopped, so the quit prepared normally instead of being cut off.
    EXPECT_EQ(log.find("passed its deadline"), std::string::npos) << log;
    EXPECT_TRUE(eventually([&] { return liveMembers(group).empty(); }, 5))
        << liveMembers(group).size() << " process(es) of the agent's group are still running";
    // A stopped pass is not a failure: nothing is recorded for it.
    const std::string issues = readAll(session_.dataRoot() / "diagnostics" / "runtime-issues.jsonl");
    EXPECT_EQ(issues.find("\"memory\""), std::string::npos) << issues;
}

INSTANTIATE_TEST_SUITE_P(QuitSignals, AppQuitDuringMemoryPassTest,
                         ::testing::Values(QuitSignal{SIGTERM, "SIGTERM"}, QuitSignal{SIGINT, "SIGINT"},
                                           QuitSignal{SIGHUP, "SIGHUP"}),
                         [](const ::testing::TestParamInfo<QuitSignal>& info) { return info.param.name; });

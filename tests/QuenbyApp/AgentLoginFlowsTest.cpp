#include "AppModelTestSupport.h"

#include <cstdlib>
#include <fstream>
#include <system_error>

#include <sys/wait.h>
#include <unistd.h>

#include "QuenbyApp/agents/AgentLoginFlows.h"

using namespace quenby;
using namespace quenby::app;
using namespace quenby::app::model_testing;

namespace {

// The user's terminal: opening records the script; an installation's stub
// script runs when the test lets the user finish in the terminal.
struct FakeTerminal final : AgentTerminalFlows {
    Journal& journal;
    std::filesystem::path folder;
    std::optional<std::string> openFailure;
    bool scriptUnwritable = false;  // the script's folder refuses the file
    AgentConnectionStatus logoutStatus{AgentConnectionState::signedOut, "Signed out.", {}, {}, {}};
    mutable int logouts = 0;
    int installationsOpened = 0;
    std::filesystem::path pendingScript;

    FakeTerminal(Journal& j, std::filesystem::path f) : journal(j), folder(std::move(f)) {}

    void openLogin(const LocalAgentConfiguration& c, const std::string& optionID) override {
        if (scriptUnwritable) throw std::system_error(EACCES, std::generic_category(), "chmod");
        if (openFailure) throw LocalAgentError::unavailable(*openFailure);
        journal.push_back("terminal.login " + c.id + " " + optionID);
    }
    AgentInstallationLaunch openInstallation(const LocalAgentConfiguration& c) override {
        if (scriptUnwritable) throw std::system_error(EACCES, std::generic_category(), "chmod");
        if (openFailure) throw LocalAgentError::unavailable(*openFailure);
        ++installationsOpened;
        journal.push_back("terminal.install " + c.id);
        return {folder / ("install-" + c.id + ".sh"), folder / ("install-" + c.id + ".result")};
    }
    AgentConnectionStatus logout(const LocalAgentConfiguration& c, Timestamp now, std::stop_token) const override {
        ++logouts;
        journal.push_back("terminal.logout " + c.id);
        AgentConnectionStatus s = logoutStatus;
        s.checkedAt = now;
        return s;
    }
    // Writes the stub installation script that leaves `outcome` in the marker
    // as the real one does, and runs it.
    void finishInstallation(const AgentInstallationLaunch& launch, const std::string& outcome) {
        {
            std::ofstream script(launch.scriptURL);
            script << "#!/bin/sh\nprintf '%s' '" << outcome << "' > '" << launch.completionMarkerURL.string()
                   << ".tmp'\nmv '" << launch.completionMarkerURL.string() << ".tmp' '"
                   << launch.completionMarkerURL.string() << "'\n";
        }
        const std::string command = "/bin/sh '" + launch.scriptURL.string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
};

LocalAgentConfiguration claude(std::string id) {
    LocalAgentConfiguration a = agent(std::move(id));
    a.kind = LocalAgentKind::claudeCode;
    a.displayName = "Claude " + a.id;
    return a;
}

AgentConnectionStatus status(AgentConnectionState state, std::string detail = "") {
    return {state, std::move(detail), {}, {}, {}};
}

struct AgentLoginFlowsTest : AppModelFixture {
    FakeTerminal terminal{journal, dir.path()};

    void start(std::vector<LocalAgentConfiguration> agents, std::optional<std::string> selected = std::nullopt,
               bool runtimeOn = true) {
        AgentBindingSettings saved;
        saved.agents = agents;
        saved.selectedAgentID = selected;
        saveAgents(saved);
        toolkit.agents = agents;
        terminalFlows = &terminal;
        build(runtimeOn);
        run();
        journal.clear();
    }
    AgentLoginFlows& flows() { return *model->agentLoginFlows(); }
    bool watching(const std::string& id) { return flows().agentLoginRecoveryIDs().count(id) > 0; }
    bool installing(const std::string& id) { return flows().installingAgentIDs().count(id) > 0; }
    std::string message() { return model->agents().agentOperationMessage().value_or(""); }
    AgentConnectionStatus statusOf(const std::string& id) {
        for (const auto& a : model->agents().agentSettings().agents)
            if (a.id == id) return model->agents().connectionStatus(a);
        return {};
    }
    long inspections(const std::string& id) { return std::count(journal.begin(), journal.end(), "inspect " + id); }
    std::string issues() {
        run();
        return readFile(dir / "diagnostics" / "runtime-issues.jsonl");
    }
};

}  // namespace

// ---- Sign-in ----

TEST_F(AgentLoginFlowsTest, AnAgentReadyAtTheFirstInspectionEndsTheWatchWithoutATest) {
    start({agent("a")});
    toolkit.inspected["a"] = status(AgentConnectionState::ready, "Signed in");
    flows().startAgentLogin("a", "browser");
    EXPECT_EQ(journal, (Journal{"terminal.login a browser"}));
    EXPECT_EQ(statusOf("a").state, AgentConnectionState::needsVerification);
    EXPECT_EQ(statusOf("a").detail, "官方登录流程已在终端打开。完成后回到Ambrel，点击“完成连接”。");
    EXPECT_EQ(message(), "已在终端打开 Agent a 登录。");
    EXPECT_TRUE(watching("a"));

    main.advance(2.9);
    EXPECT_EQ(inspections("a"), 0);
    EXPECT_TRUE(watching("a"));
    main.advance(0.1);
    EXPECT_FALSE(watching("a"));
    EXPECT_EQ(message(), "Agent a 已自动恢复连接。");
    EXPECT_EQ(statusOf("a").state, AgentConnectionState::ready);
    EXPECT_EQ(toolkit.tests, 0);
    EXPECT_EQ(main.pendingCount(), 0u) << "no timer left behind";
}

TEST_F(AgentLoginFlowsTest, APendingLoginIsTestedAutomaticallyAtMostOncePerThirtySeconds) {
    start({agent("a")});
    toolkit.failure = "model unavailable";  // every test fails; inspections keep finding a login
    flows().startAgentLogin("a", "browser");
    main.advance(3);
    EXPECT_EQ(toolkit.tests, 1);
    main.advance(29.9);  // attempts at 6 ... 30 s only inspect
    EXPECT_EQ(toolkit.tests, 1);
    EXPECT_GE(inspections("a"), 10);
    main.advance(0.1);  // 33 s: 30 s after the first test
    EXPECT_EQ(toolkit.tests, 2);
    EXPECT_TRUE(watching("a"));
    // A failed automatic test is not the watch's to report.
    EXPECT_EQ(model->errorMessage(), std::nullopt);

    toolkit.failure.reset();
    main.advance(30);
    EXPECT_EQ(toolkit.tests, 3);
    EXPECT_FALSE(watching("a"));
    EXPECT_EQ(message(), "Agent a 已自动完成连接。");
    EXPECT_EQ(statusOf("a").state, AgentConnectionState::ready);
}

TEST_F(AgentLoginFlowsTest, AnAutomaticPassFollowsOnlyForTheSelectedAgent) {
    // "b" is selected and ready, with consent; "a" signs in and passes: no pass for "a".
    AgentBindingSettings saved;
    saved.agents = {agent("a"), agent("b", clock.now())};
    saved.selectedAgentID = "b";
    saved.allowObservedContent = true;
    saveAgents(saved);
    toolkit.agents = saved.agents;
    terminalFlows = &terminal;
    build();
    run();
    journal.clear();
    flows().startAgentLogin("a", "browser");
    main.advance(3);
    EXPECT_EQ(message(), "Agent a 已自动完成连接。");
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "memory.missing"), 0);

    // The selected agent signs in again: one pass before the watch ends.
    journal.clear();
    model->agents().updateLastVerifiedAt(std::nullopt, "b");
    flows().startAgentLogin("b", "browser");
    main.advance(3);
    EXPECT_EQ(message(), "Agent b 已自动完成连接。");
    EXPECT_GE(std::count(journal.begin(), journal.end(), "memory.missing"), 1);
    EXPECT_FALSE(watching("b"));
}

TEST_F(AgentLoginFlowsTest, TheWatchGivesUpAfterItsAttemptsAndCountsThoseItSkips) {
    start({agent("a")});
    toolkit.inspected["a"] = status(AgentConnectionState::signedOut, "not logged in");
    flows().startAgentLogin("a", "browser");
    main.advance(3 * 100);
    // An agent job holds the marker: attempts pass without inspecting.
    ASSERT_TRUE(model->agents().beginAgentJob());
    journal.clear();
    main.advance(3 * 139 + 2.9);
    EXPECT_EQ(inspections("a"), 0);
    EXPECT_TRUE(watching("a"));
    main.advance(0.1);  // attempt 240
    EXPECT_FALSE(watching("a"));
    EXPECT_EQ(message(), "没有检测到登录完成；完成登录后可在 Agent 页面重试。");
    EXPECT_EQ(toolkit.tests, 0);
    model->agents().endAgentJob();
}

TEST_F(AgentLoginFlowsTest, StartingAgainReplacesTheWatchAndRestartsItsCount) {
    start({agent("a")});
    toolkit.inspected["a"] = status(AgentConnectionState::signedOut, "not logged in");
    flows().startAgentLogin("a", "browser");
    main.advance(600);
    flows().startAgentLogin("a", "device-code");
    EXPECT_TRUE(watching("a"));
    main.advance(3 * 239);
    EXPECT_TRUE(watching("a")) << "the first watch would have given up by now";
    main.advance(3);
    EXPECT_FALSE(watching("a"));
}

TEST_F(AgentLoginFlowsTest, WithTheRuntimeOffTheWatchHandsTheTestToTheUser) {
    start({agent("a")}, std::nullopt, false);
    flows().startAgentLogin("a", "browser");
    main.advance(3);
    EXPECT_EQ(toolkit.tests, 0);
    EXPECT_FALSE(watching("a")) << "the row offers 完成连接 again";
    EXPECT_EQ(statusOf("a").state, AgentConnectionState::needsVerification);
}

TEST_F(AgentLoginFlowsTest, ATerminalThatCannotOpenIsReportedAndStartsNoWatch) {
    start({agent("a")});
    const AgentConnectionStatus before = statusOf("a");
    terminal.openFailure = "没有找到可用的终端程序，无法打开登录流程。";
    flows().startAgentLogin("a", "browser");
    EXPECT_EQ(model->errorMessage(), "没有找到可用的终端程序，无法打开登录流程。");
    EXPECT_EQ(statusOf("a"), before);
    EXPECT_FALSE(watching("a"));
    EXPECT_NE(issues().find("Agent 登录流程启动失败"), std::string::npos);

    // An unknown agent: nothing at all.
    terminal.openFailure.reset();
    journal.clear();
    flows().startAgentLogin("missing", "browser");
    flows().logoutAgent("missing");
    flows().startAgentInstallation("missing");
    run();
    EXPECT_EQ(journal, Journal{});
}

// A script that cannot be written says so in the user's language; the system's
// own English text of the file error goes only to the diagnostics.
TEST_F(AgentLoginFlowsTest, AScriptThatCannotBeWrittenIsReportedInChinese) {
    LocalAgentConfiguration claude = agent("c");
    claude.kind = LocalAgentKind::claudeCode;
    start({agent("a"), claude});
    terminal.scriptUnwritable = true;
    struct Case {
        const char* name;
        std::function<void()> act;
        const char* shown;
        const char* issue;
    };
    const Case cases[] = {
        {"sign-in", [&] { flows().startAgentLogin("a", "browser"); },
         "无法写入登录脚本，登录流程没有打开；请检查数据文件夹的空间和权限后重试。", "Agent 登录流程启动失败"},
        {"installation", [&] { flows().startAgentInstallation("c"); },
         "无法写入安装脚本，安装流程没有打开；请检查数据文件夹的空间和权限后重试。", "Agent 安装流程启动失败"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model->dismissErrorMessage();
        c.act();
        run();
        EXPECT_EQ(model->errorMessage(), c.shown);
        EXPECT_NE(issues().find(c.issue), std::string::npos);
        EXPECT_NE(issues().find("chmod"), std::string::npos) << "the diagnostics keep the system's text";
    }
}

TEST_F(AgentLoginFlowsTest, ASignInForAProgramThatIsNotInstalledIsRefusedWithAMessage) {
    LocalAgentConfiguration missing = agent("a");
    missing.executablePath.clear();
    missing.isAvailable = false;
    start({missing});
    const AgentConnectionStatus before = statusOf("a");
    flows().startAgentLogin("a", "browser");
    run();
    EXPECT_EQ(journal, Journal{}) << "no script is opened";
    EXPECT_EQ(model->errorMessage(), "没有找到 Agent a 程序，无法登录；请先安装它。");
    EXPECT_EQ(statusOf("a"), before);
    EXPECT_FALSE(watching("a"));
    EXPECT_NE(message(), "已在终端打开 Agent a 登录。");
}

// ---- Sign-out ----

TEST_F(AgentLoginFlowsTest, SigningOutOfTheSelectedAgentSwitchesTheRuntimeOff) {
    start({agent("a", clock.now()), agent("b", clock.now())}, "a");
    ASSERT_TRUE(runtime->isEnabled());
    bool done = false;
    flows().logoutAgent("b", [&] { done = true; });
    EXPECT_TRUE(model->agents().isAgentWorking());
    EXPECT_EQ(model->agents().activeAgentOperationID(), "b");
    run();
    EXPECT_TRUE(done);
    EXPECT_FALSE(model->agents().isAgentWorking());
    EXPECT_EQ(model->agents().activeAgentOperationID(), std::nullopt);
    EXPECT_EQ(message(), "Agent b: Signed out.");
    EXPECT_EQ(statusOf("b").state, AgentConnectionState::signedOut);
    EXPECT_FALSE(store.load().agents[1].lastVerifiedAt);
    EXPECT_TRUE(store.load().agents[0].lastVerifiedAt);
    EXPECT_TRUE(runtime->isEnabled());

    flows().logoutAgent("a");
    run();
    EXPECT_FALSE(runtime->isEnabled());
    EXPECT_FALSE(store.load().agents[0].lastVerifiedAt);
}

TEST_F(AgentLoginFlowsTest, AFailedSignOutIsShownAndLeavesTheVerificationAlone) {
    start({agent("a", clock.now())}, "a");
    terminal.logoutStatus = status(AgentConnectionState::failed, "logout: permission denied");
    flows().logoutAgent("a");
    run();
    EXPECT_EQ(model->errorMessage(), "logout: permission denied");
    EXPECT_EQ(message(), "Agent a: logout: permission denied");
    EXPECT_TRUE(store.load().agents[0].lastVerifiedAt);
    EXPECT_TRUE(runtime->isEnabled());
    EXPECT_NE(issues().find("Agent 退出登录失败"), std::string::npos);
}

TEST_F(AgentLoginFlowsTest, SignOutWaitsForNoOtherJobAndRefusesTheQuitWhileItRuns) {
    start({agent("a", clock.now())}, "a");
    // Another agent job: nothing happens.
    ASSERT_TRUE(model->agents().beginAgentJob());
    flows().logoutAgent("a");
    run();
    EXPECT_EQ(terminal.logouts, 0);
    model->agents().endAgentJob();

    // While it runs, quitting is refused with the reason.
    flows().logoutAgent("a");
    std::optional<bool> answer;
    model->prepareForTermination([&](bool ok) { answer = ok; });
    EXPECT_EQ(answer, false);
    EXPECT_EQ(model->updateMessage(), "正在保存记录或处理后台任务，请完成后再次退出或重启安装。");
    run();
    EXPECT_EQ(terminal.logouts, 1);

    // While quitting: nothing.
    model->prepareForTermination([&](bool ok) { answer = ok; });
    run();
    EXPECT_EQ(answer, true);
    flows().logoutAgent("a");
    run();
    EXPECT_EQ(terminal.logouts, 1);
}

// ---- Installation ----

TEST_F(AgentLoginFlowsTest, InstallationOutcomesFromTheScriptsMarker) {
    struct Case {
        std::string marker;
        std::optional<std::string> message;  // none: the refresh's report stays
        bool loginWatch;
    };
    const std::string started = "请在终端完成 Claude c 的安装与登录。";
    const Case cases[] = {
        {"ready-to-check\n", "安装与登录已完成，正在自动完成连接。", true},
        {"install-failed:127", "安装没有完成，请查看终端信息或官方安装说明。", false},
        {"executable-not-found", "安装没有完成，请查看终端信息或官方安装说明。", false},
        {"login-failed: 1", "CLI 已安装；登录没有完成，可从Ambrel再次登录。", false},
        {"ready-to-check-later", std::nullopt, false},
        {"executable-not-found-x", std::nullopt, false},
        {"", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("marker: " + c.marker);
        model.reset();
        journal.clear();
        toolkit.inspected["c"] = status(AgentConnectionState::notInstalled, "missing");
        start({claude("c")}, std::nullopt, false);
        const AgentInstallationLaunch launch = terminal.openInstallation(claude("c"));
        journal.clear();
        flows().startAgentInstallation("c");
        EXPECT_TRUE(installing("c"));
        EXPECT_EQ(statusOf("c").state, AgentConnectionState::checking);
        EXPECT_EQ(statusOf("c").detail, "官方安装与登录流程已在终端打开，完成后会自动重新检查。");
        EXPECT_EQ(message(), started);
        main.advance(5);
        EXPECT_TRUE(installing("c"));

        toolkit.inspected["c"] = status(AgentConnectionState::needsVerification, "installed");
        terminal.finishInstallation(launch, c.marker);
        main.advance(1);
        EXPECT_FALSE(installing("c"));
        EXPECT_FALSE(std::filesystem::exists(launch.completionMarkerURL));
        EXPECT_EQ(inspections("c"), 1) << "the status shows what the installation achieved";
        EXPECT_EQ(message(), c.message.value_or("Claude c: installed"));
        EXPECT_EQ(watching("c"), c.loginWatch);
    }
}

TEST_F(AgentLoginFlowsTest, OneInstallationPerAgentAndAGiveUpAfterTwentyMinutes) {
    toolkit.inspected["c"] = status(AgentConnectionState::notInstalled, "missing");
    start({claude("c"), agent("x")});
    flows().startAgentInstallation("x");  // no installation contract
    flows().startAgentInstallation("c");
    flows().startAgentInstallation("c");
    EXPECT_EQ(terminal.installationsOpened, 1);
    main.advance(1199.9);
    EXPECT_TRUE(installing("c"));
    main.advance(0.1);
    EXPECT_FALSE(installing("c"));
    EXPECT_EQ(message(), "安装流程仍未结束，可查看终端后手动重新检查。");
    EXPECT_EQ(statusOf("c").state, AgentConnectionState::notInstalled);
}

// The script leaves its shell's id; once that shell is gone (the terminal was
// closed) without an outcome, the watch looks once more and ends.
TEST_F(AgentLoginFlowsTest, TheInstallationWatchEndsWithItsTerminal) {
    toolkit.inspected["c"] = status(AgentConnectionState::notInstalled, "missing");
    start({claude("c")});
    const AgentInstallationLaunch launch = terminal.openInstallation(claude("c"));
    flows().startAgentInstallation("c");
    const auto processFile = LocalAgentInstallation::processFilePath(launch.completionMarkerURL);
    // The terminal's shell runs: the watch goes on.
    writeFileAtomically(processFile, std::to_string(::getpid()) + "\n");
    main.advance(10);
    EXPECT_TRUE(installing("c"));
    // The shell has ended (a process already reaped) without a marker.
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ASSERT_GT(ended, 0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    writeFileAtomically(processFile, std::to_string(ended) + "\n");
    journal.clear();
    main.advance(1);
    EXPECT_FALSE(installing("c"));
    EXPECT_EQ(inspections("c"), 1) << "the status is checked once more";
    EXPECT_EQ(message(), "安装终端已关闭，安装没有完成；可以再次安装或查看官方安装说明。");
    main.advance(60);
    EXPECT_EQ(inspections("c"), 1);
}

TEST_F(AgentLoginFlowsTest, AnInstallationThatCannotOpenIsReported) {
    toolkit.inspected["c"] = status(AgentConnectionState::notInstalled, "missing");
    start({claude("c")});
    terminal.openFailure = "没有找到可用的终端程序，已打开官方安装说明。";
    flows().startAgentInstallation("c");
    EXPECT_FALSE(installing("c"));
    EXPECT_EQ(model->errorMessage(), "没有找到可用的终端程序，已打开官方安装说明。");
    EXPECT_EQ(statusOf("c").state, AgentConnectionState::notInstalled);
    EXPECT_NE(issues().find("Agent 安装流程启动失败"), std::string::npos);
}

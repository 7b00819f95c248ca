#include "QuenbyCore/agents/LocalAgentInstallation.h"

#include <gtest/gtest.h>

#include "QuenbyCore/agents/LocalAgentDiscovery.h"
#include "QuenbyCore/agents/LocalAgentError.h"
#include "QuenbyCore/agents/ProcessRunner.h"
#include "RecordingOpener.h"
#include "support/TempDir.h"
#include "tests/QuenbyCore/agents/AgentTestSupport.h"

namespace quenby {
namespace {

namespace agentfiles = testing::agentfiles;

using testing::TempDir;
using testing::RecordingOpener;

LocalAgentConfiguration claudeWithID(const std::string& id) {
    LocalAgentConfiguration c = LocalAgentDiscovery::unavailableConfiguration(LocalAgentKind::claudeCode);
    c.id = id;
    return c;
}

TEST(LocalAgentInstallationTest, OnlyClaudeCodeHasAContract) {
    for (LocalAgentKind kind : kAllLocalAgentKinds) {
        auto contract = LocalAgentInstallation::contract(kind);
        EXPECT_EQ(contract.has_value(), kind == LocalAgentKind::claudeCode) << rawValue(kind);
    }
    auto claude = LocalAgentInstallation::contract(LocalAgentKind::claudeCode);
    EXPECT_EQ(claude->actionTitle, "安装并登录");
    EXPECT_EQ(claude->documentationURL.rfind("https://", 0), 0u);
}

TEST(LocalAgentInstallationTest, SafeIdentifierKeepsLettersAndNumbersOfAnyScript) {
    const std::pair<std::string, std::string> cases[] = {
        {"claude code/1", "claude-code-1"},
        {"claude-code", "claude-code"},
        {"代理 ①", "代理-①"},
        {"cafe\u0301.x", "cafe\u0301-x"},  // the accent belongs to its letter
        {"../..", "-----"},
        {"a\U0001F468\u200D\U0001F469b", "a-b"},  // one emoji character, one "-"
        {"a\xFF" "b\xE6\x95", "a-b-"},             // invalid bytes are not letters
    };
    for (const auto& [id, safe] : cases) EXPECT_EQ(LocalAgentInstallation::safeIdentifier(id), safe) << id;
}

TEST(LocalAgentInstallationTest, ShellQuotingGivesTheShellTheUnchangedText) {
    const std::string values[] = {"plain", "it's", "'''", "$HOME `id` $(id) \\ \"x\" ; | & *", "line\nbreak", ""};
    for (const auto& v : values) {
        ProcessResult r = ProcessRunner::run("/bin/sh", {"-c", "printf %s " + LocalAgentInstallation::shellQuoted(v)},
                                             std::nullopt, std::nullopt, std::nullopt, 10);
        EXPECT_EQ(r.standardOutput, v);
    }
}

TEST(LocalAgentInstallationTest, WritesAPrivateScriptAndClearsTheOldMarker) {
    TempDir dir;
    AgentInstallationLaunch launch = LocalAgentInstallation::writeInstallationScript(claudeWithID("claude code/1"),
                                                                                     dir.path());
    EXPECT_EQ(launch.scriptURL, dir.path() / "install-flows" / "install-claude-code-1.sh");
    EXPECT_EQ(launch.completionMarkerURL, dir.path() / "install-flows" / "install-claude-code-1.result");
    EXPECT_EQ(std::filesystem::status(launch.scriptURL).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0700));

    std::string script = agentfiles::readText(launch.scriptURL);
    EXPECT_EQ(script.rfind("#!/bin/sh\n", 0), 0u);
    // Into the user's own prefix: a global one belongs to root on most desktops.
    EXPECT_NE(script.find("npm install -g --prefix " +
                          LocalAgentInstallation::shellQuoted((currentHomeDirectory() / ".local").string()) +
                          " '@anthropic-ai/claude-code'\n"),
              std::string::npos);
    EXPECT_NE(script.find("quenby_marker=" + LocalAgentInstallation::shellQuoted(launch.completionMarkerURL.string())),
              std::string::npos);
    EXPECT_EQ(script.find("curl"), std::string::npos);  // nothing downloaded is run by a shell
    EXPECT_EQ(script.find("| sh"), std::string::npos);
    EXPECT_EQ(script.find("| bash"), std::string::npos);

    agentfiles::writeFile(launch.completionMarkerURL, "install-failed:1\n", std::filesystem::perms(0600));
    EXPECT_EQ(LocalAgentInstallation::writeInstallationScript(claudeWithID("claude code/1"), dir.path()), launch);
    EXPECT_FALSE(std::filesystem::exists(launch.completionMarkerURL));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() / "install-flows"), {}), 1);
}

TEST(LocalAgentInstallationTest, OtherKindsAreRefusedAndNothingIsWritten) {
    TempDir dir;
    for (LocalAgentKind kind : {LocalAgentKind::codexCLI, LocalAgentKind::pellenCLI, LocalAgentKind::ostraMCP,
                                LocalAgentKind::customCLI}) {
        LocalAgentConfiguration c;
        c.id = "x";
        c.kind = kind;
        c.displayName = "Agent X";
        try {
            LocalAgentInstallation::writeInstallationScript(c, dir.path());
            ADD_FAILURE() << "expected a refusal";
        } catch (const LocalAgentError& e) {
            EXPECT_EQ(e.errorCase(), LocalAgentError::Case::unsupportedConfiguration);
            EXPECT_STREQ(e.what(), "Ambrel暂不提供 Agent X 的自动安装。");
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "install-flows"));
}

TEST(LocalAgentInstallationTest, StartOpensTheScriptInATerminalOrFallsBackToTheDocumentation) {
    TempDir dir;
    RecordingOpener opener;
    AgentInstallationLaunch launch =
        LocalAgentInstallation::startInstallation(claudeWithID("claude-code"), opener, dir.path());
    EXPECT_EQ(opener.scripts, std::vector<std::filesystem::path>{launch.scriptURL});
    EXPECT_TRUE(opener.urls.empty());

    opener.terminalWorks = false;
    EXPECT_THROW(LocalAgentInstallation::startInstallation(claudeWithID("claude-code"), opener, dir.path()),
                 LocalAgentError);
    EXPECT_EQ(opener.urls, std::vector<std::string>{LocalAgentInstallation::claudeCodeDocumentationURL});
}

// Runs the real script text with a fake npm, a fake agent and a fake xdg-open,
// in an environment that holds nothing of this machine's own programs.
class InstallationScriptRun : public ::testing::Test {
protected:
    TempDir dir;
    std::filesystem::path home = dir / "home";
    std::filesystem::path tools = dir / "tools";
    std::filesystem::path npmFolder = dir / "npm";
    std::filesystem::path marker = dir / "it's flows" / "install-claude-code.result";

    void SetUp() override {
        std::filesystem::create_directories(home);
        std::filesystem::create_directories(tools);
        std::filesystem::create_directories(npmFolder);
        for (const char* tool : {"mkdir", "rm", "cp", "chmod"}) {
            auto found = LocalAgentDiscovery::firstExecutable({tool}, {}, {{"PATH", "/usr/bin:/bin"}});
            ASSERT_TRUE(found) << tool;
            std::filesystem::create_symlink(*found, tools / tool);
        }
        std::filesystem::copy_file(agentfiles::fixtureProgram("fake-xdg-open"), tools / "xdg-open");
        std::filesystem::copy_file(agentfiles::fixtureProgram("fake-npm"), npmFolder / "npm");
    }

    struct Outcome {
        int32_t exitCode;
        std::string output;
    };

    Outcome run(bool withNpm, const std::vector<std::string>& extraEnvironment) {
        AgentSearchLocations tree{home, dir / "data", dir / "root"};
        auto parameters = InstallationScriptParameters::defaults(marker, tree);
        std::filesystem::path script = dir / "install.sh";
        agentfiles::writeFile(script, LocalAgentInstallation::claudeCodeScript(parameters), std::filesystem::perms(0700));
        std::string path = tools.string() + (withNpm ? ":" + npmFolder.string() : "");
        std::vector<std::string> args = {"-i", "HOME=" + home.string(), "PATH=" + path,
                                         "FAKE_AGENT=" + agentfiles::fixtureProgram("fake-claude").string()};
        args.insert(args.end(), extraEnvironment.begin(), extraEnvironment.end());
        args.insert(args.end(), {"/bin/sh", script.string()});
        ProcessResult r = ProcessRunner::run("/usr/bin/env", args, std::nullopt, std::nullopt, std::nullopt, 30);
        return {r.exitCode(), r.standardOutput + r.standardError};
    }

    std::string recorded(const char* name) { return agentfiles::readText(home / name); }
};

TEST_F(InstallationScriptRun, EveryPathEndsWithItsMarkerAndStatus) {
    const std::string docs = std::string(LocalAgentInstallation::claudeCodeDocumentationURL) + "\n";
    // The fake npm fails without --prefix, as npm does on a root-owned global prefix.
    const std::string install = "install -g --prefix " + (home / ".local").string() + " @anthropic-ai/claude-code\n";
    struct Case {
        const char* name;
        bool withNpm;
        std::vector<std::string> environment;
        std::string marker;
        int32_t exitCode;
        std::string npmCalls, agentCalls, opened;
    };
    const Case cases[] = {
        {"installed and signed in", true, {}, "ready-to-check\n", 0, install, "auth login\n", ""},
        {"installer fails", true, {"FAKE_NPM_STATUS=7"}, "install-failed:7\n", 7, install, "", docs},
        {"no agent after install", true, {"FAKE_NPM_SKIP_AGENT=1"}, "executable-not-found\n", 127, install, "",
         docs},
        {"sign-in fails", true, {"FAKE_LOGIN_STATUS=5"}, "login-failed:5\n", 5, install, "auth login\n", ""},
        {"npm missing", false, {}, "install-failed:127\n", 127, "", "", docs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home);
        agentfiles::writeFile(marker, "stale\n", std::filesystem::perms(0600));
        Outcome outcome = run(c.withNpm, c.environment);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.output;
        EXPECT_EQ(agentfiles::readText(marker), c.marker);
        EXPECT_EQ(recorded("npm-calls"), c.npmCalls);
        EXPECT_EQ(recorded("claude-calls"), c.agentCalls);
        EXPECT_EQ(recorded("opened"), c.opened);
        EXPECT_NE(outcome.output.find("Ambrel · 安装 Claude Code"), std::string::npos);
        EXPECT_NE(outcome.output.find("按回车键关闭此窗口。"), std::string::npos);
    }
}

// A user's own npm (nvm, a user prefix) on the user's PATH is the one used,
// not a system one in the standard folders.
TEST_F(InstallationScriptRun, TheUsersPathComesBeforeTheStandardFolders) {
    const std::filesystem::path systemBin = dir / "root" / "usr" / "local" / "bin";
    std::filesystem::create_directories(systemBin);
    agentfiles::writeFile(systemBin / "npm", "#!/bin/sh\necho system >> \"$HOME/system-npm\"\nexit 3\n",
                          std::filesystem::perms(0755));
    Outcome outcome = run(true, {});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_EQ(agentfiles::readText(marker), "ready-to-check\n");
    EXPECT_EQ(recorded("system-npm"), "");
    // The running shell's id is left for the application to follow.
    EXPECT_FALSE(agentfiles::readText(LocalAgentInstallation::processFilePath(marker)).empty());
}

}  // namespace
}  // namespace quenby

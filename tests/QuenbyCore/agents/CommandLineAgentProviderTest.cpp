#include "QuenbyCore/agents/CommandLineAgentProvider.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "FakeAgentFixture.h"
#include "QuenbyCore/agents/LocalAgentError.h"
#include "QuenbyCore/agents/OstraCorvcliProvider.h"

namespace quenby {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using quenby::testing::agentFixture;
using quenby::testing::FakeAgentRun;
using quenby::testing::localAgentError;
using quenby::testing::ScopedEnv;
using quenby::testing::TempDir;
using Command = CommandLineAgentProvider::Command;

LocalAgentConfiguration configuration(LocalAgentKind kind, std::string path = agentFixture("fake-agent.sh")) {
    LocalAgentConfiguration c;
    c.id = "agent-1";
    c.kind = kind;
    c.displayName = "Fake Agent";
    c.executablePath = std::move(path);
    return c;
}

struct Answer {
    ScopedEnv out, err, exit;
    Answer(const std::string& o, const std::string& e, int code)
        : out("QUENBY_FAKE_STDOUT", o), err("QUENBY_FAKE_STDERR", e), exit("QUENBY_FAKE_EXIT", std::to_string(code)) {}
};

TEST(CommandLineAgentProviderTest, EachCommandRunsItsExactCommandLineInTheWorkspaceWithThePromptOnInput) {
    TempDir root;
    const std::string workspace = (root / "agent-workspace").string();
    const std::vector<std::string> codexTail = {"exec", "--ephemeral", "--skip-git-repo-check", "--ignore-rules",
                                                "--color", "never", "--flag", "-"};
    struct Case {
        LocalAgentKind kind;
        Command command;
        std::optional<std::string> model;
        std::vector<std::string> expected;
    };
    std::vector<std::string> codexNoModel = {"--sandbox", "read-only", "--ask-for-approval", "never", "-C", workspace};
    codexNoModel.insert(codexNoModel.end(), codexTail.begin(), codexTail.end());
    std::vector<std::string> pellenModel = {"--sandbox", "read-only", "--ask-for-approval", "never", "-C", workspace,
                                            "--model", "gpt-x"};
    pellenModel.insert(pellenModel.end(), codexTail.begin(), codexTail.end());
    const std::vector<Case> cases = {
        {LocalAgentKind::claudeCode, Command::claude, "  opus \n",
         {"--print", "--output-format", "text", "--no-session-persistence", "--disable-slash-commands", "--tools", "",
          "--disallowedTools", "mcp__*", "--max-turns", "1", "--model", "opus", "--flag"}},
        {LocalAgentKind::codexCLI, Command::codex, "   ", codexNoModel},
        {LocalAgentKind::pellenCLI, Command::pellen, "gpt-x", pellenModel},
        {LocalAgentKind::customCLI, Command::custom, "ignored", {"--flag"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rawValue(c.kind));
        FakeAgentRun run;
        Answer answer("  the answer \n", "warning: slow\n", 0);
        auto config = configuration(c.kind);
        config.model = c.model;
        config.additionalArguments = {"--flag"};
        auto provider = LocalAgentProviderFactory::make(config, {root.path(), root.path(), "/"});
        auto* cli = dynamic_cast<CommandLineAgentProvider*>(provider.get());
        ASSERT_NE(cli, nullptr);
        EXPECT_EQ(cli->command(), c.command);

        LocalAgentResponse response = provider->complete("line one\nit's line two\n");
        EXPECT_THAT(run.argv(), ElementsAreArray(c.expected));
        EXPECT_EQ(run.standardInput(), "line one\nit's line two\n");
        EXPECT_EQ(run.workingFolder(), workspace);
        EXPECT_EQ(response.text, "the answer");
        EXPECT_EQ(response.providerID, "agent-1");
        EXPECT_EQ(response.standardError, "warning: slow");
        EXPECT_GT(response.duration, 0);
    }
    struct stat info{};
    ASSERT_EQ(::stat(workspace.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(CommandLineAgentProviderTest, TimeOutFloorsApplyToNamedAgentsOnlyAndProbesStayShort) {
    struct Case {
        Command command;
        double configured, prompt, probe;
    };
    for (const auto& c : std::vector<Case>{{Command::claude, 120, 360, 10},
                                           {Command::custom, 120, 120, 10},
                                           {Command::claude, 900, 900, 10},
                                           {Command::custom, 900, 900, 10},
                                           {Command::codex, 5, 360, 5},
                                           {Command::pellen, 360, 360, 10}}) {
        auto config = configuration(LocalAgentKind::claudeCode);
        config.timeoutSeconds = c.configured;
        CommandLineAgentProvider provider(config, c.command, "/unused");
        EXPECT_EQ(provider.promptTimeout(), c.prompt);
        EXPECT_EQ(provider.probeTimeout(), c.probe);
    }
    auto ostra = configuration(LocalAgentKind::ostraMCP);
    ostra.timeoutSeconds = 120;
    EXPECT_EQ(OstraCorvcliProvider(ostra).promptTimeout(), 360);
}

TEST(CommandLineAgentProviderTest, CustomAgentKeepsItsShortTimeOut) {
    TempDir root;
    FakeAgentRun run;
    ScopedEnv hang("QUENBY_FAKE_HANG", "1");
    auto config = configuration(LocalAgentKind::customCLI);
    config.timeoutSeconds = 0.2;
    CommandLineAgentProvider provider(config, Command::custom, root.path());
    auto error = localAgentError([&] { provider.complete("hi"); });
    EXPECT_EQ(error, LocalAgentError::timedOut(0.2));
}

TEST(CommandLineAgentProviderTest, FailuresBecomeTheirErrors) {
    TempDir root;
    FakeAgentRun run;
    {
        CommandLineAgentProvider provider(configuration(LocalAgentKind::claudeCode, (root / "nope").string()),
                                          Command::claude, root.path());
        EXPECT_EQ(localAgentError([&] { provider.complete("p"); }),
                  LocalAgentError::unavailable("Fake Agent was not found at " + (root / "nope").string() + "."));
        EXPECT_FALSE(run.ran());
    }
    CommandLineAgentProvider provider(configuration(LocalAgentKind::claudeCode), Command::claude, root.path());
    {
        Answer answer(" \n\t ", "", 0);
        EXPECT_EQ(localAgentError([&] { provider.complete("p"); }), LocalAgentError::emptyResponse());
    }
    {
        // The echoed prompt is dropped before the last error line is taken.
        Answer answer("partial", "progress\nerror: secret prompt\nerror: quota exceeded\nbye\n", 2);
        EXPECT_EQ(localAgentError([&] { provider.complete("error: secret prompt"); }),
                  LocalAgentError::processFailed(2, "error: quota exceeded"));
    }
}

TEST(CommandLineAgentProviderTest, ProbeRunsTheStatusCommandAndReportsItsFirstUsefulOutput) {
    TempDir root;
    struct Case {
        Command command;
        std::vector<std::string> args;
        std::string out, err;
        int exit;
        LocalAgentProbeResult expected;
    };
    const std::string hint = "\nUse Synthetic Test to verify token freshness and a real model call.";
    const std::vector<Case> cases = {
        {Command::codex, {"login", "status"}, "Logged in using ChatGPT\n", "noise", 0,
         {true, "Logged in using ChatGPT" + hint}},
        {Command::pellen, {"login", "status"}, "", "", 0,
         {true, "Executable is available. Use Synthetic Test to verify live authentication."}},
        {Command::claude, {"auth", "status", "--text"}, "  ", "Not logged in\n", 1, {false, "Not logged in" + hint}},
        {Command::custom, {"--version"}, "v1.2\n", "", 0, {true, "v1.2" + hint}},
    };
    for (const auto& c : cases) {
        FakeAgentRun run;
        Answer answer(c.out, c.err, c.exit);
        auto config = configuration(LocalAgentKind::codexCLI);
        config.timeoutSeconds = 120;
        CommandLineAgentProvider provider(config, c.command, root.path());
        EXPECT_EQ(provider.probe(), c.expected);
        EXPECT_EQ(run.argv(), c.args);
        EXPECT_EQ(run.standardInput(), "");
    }
    CommandLineAgentProvider missing(configuration(LocalAgentKind::codexCLI, "/no/such/codex"), Command::codex,
                                     root.path());
    EXPECT_EQ(missing.probe(), (LocalAgentProbeResult{false, "Executable was not found at /no/such/codex."}));
}

TEST(CommandLineAgentProviderTest, FactoryRefusesCustomAgentsOverMCP) {
    auto config = configuration(LocalAgentKind::customCLI);
    config.transport = LocalAgentTransport::mcpStandardIO;
    EXPECT_EQ(localAgentError([&] { LocalAgentProviderFactory::make(config); }),
              LocalAgentError::unsupportedConfiguration("Custom agents currently support stdin transport only."));
    // Other kinds ignore the transport.
    auto claude = configuration(LocalAgentKind::claudeCode);
    claude.transport = LocalAgentTransport::mcpStandardIO;
    EXPECT_NE(dynamic_cast<CommandLineAgentProvider*>(LocalAgentProviderFactory::make(claude).get()), nullptr);
    EXPECT_NE(dynamic_cast<OstraCorvcliProvider*>(
                  LocalAgentProviderFactory::make(configuration(LocalAgentKind::ostraMCP)).get()),
              nullptr);
}

}  // namespace
}  // namespace quenby

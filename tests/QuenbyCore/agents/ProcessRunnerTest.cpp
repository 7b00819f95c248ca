#include "QuenbyCore/agents/ProcessRunner.h"

#include <chrono>
#include <future>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "QuenbyCore/agents/AgentProcess.h"
#include "QuenbyCore/agents/LocalAgentError.h"
#include "support/TempDir.h"
#include "tests/QuenbyCore/agents/AgentTestSupport.h"

namespace quenby {
namespace {

namespace agentfiles = testing::agentfiles;

using testing::TempDir;

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(ProcessRunnerTest, ReturnsOutputAndExitCodeOfEveryTermination) {
    struct Case {
        std::string script;
        std::optional<std::string> input;
        std::string out, err;
        ChildExit termination;
    };
    const Case cases[] = {
        {"printf 'reply'; printf 'warn' >&2; exit 3", std::nullopt, "reply", "warn", ChildExit::exitStatus(3)},
        {"cat; exit 0", "prompt 中文\n", "prompt 中文\n", "", ChildExit::exitStatus(0)},
        {"cat", std::nullopt, "", "", ChildExit::exitStatus(0)},  // absent input: end of input at once
        {"printf '\\377\\376'; printf ok >&2", std::nullopt, "", "ok", ChildExit::exitStatus(0)},  // not UTF-8: no text
        {"kill -KILL $$", std::nullopt, "", "", ChildExit::signal(9)},  // ended by a signal: its number
        {"exit 9", std::nullopt, "", "", ChildExit::exitStatus(9)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        ProcessResult r = ProcessRunner::run("/bin/sh", {"-c", c.script}, c.input, std::nullopt, std::nullopt, 10);
        EXPECT_EQ(r.standardOutput, c.out);
        EXPECT_EQ(r.standardError, c.err);
        EXPECT_EQ(r.termination, c.termination);
        EXPECT_EQ(r.exitCode(), c.termination.code);
        EXPECT_GE(r.duration, 0);
    }
}

TEST(ProcessRunnerTest, PassesArgumentsUnchangedWithoutAShell) {
    ProcessResult r = ProcessRunner::run("/bin/printf", {"%s|%s", "a b; $(echo no)", "'\""}, std::nullopt,
                                         std::nullopt, std::nullopt, 10);
    EXPECT_EQ(r.standardOutput, "a b; $(echo no)|'\"");
}

TEST(ProcessRunnerTest, FixtureEchoesALargePromptAndReportsItsStatus) {
    // Far beyond a pipe's buffer in both directions: input and output must flow together.
    std::string prompt;
    for (int i = 0; prompt.size() < (6u << 20); ++i) prompt += "line " + std::to_string(i) + " 提示\n";
    ProcessResult r =
        ProcessRunner::run(agentfiles::fixtureProgram("echo-agent"), {"4"}, prompt, std::nullopt, std::nullopt, 30);
    EXPECT_EQ(r.exitCode(), 4);
    EXPECT_EQ(r.standardOutput.size(), prompt.size());
    EXPECT_TRUE(r.standardOutput == prompt);
    EXPECT_EQ(r.standardError, "echoed\n");
}

TEST(ProcessRunnerTest, InputToAChildThatNeverReadsItDoesNotEndThisProcess) {
    std::string prompt(4u << 20, 'x');
    ProcessResult r = ProcessRunner::run("/bin/sh", {"-c", "exit 2"}, prompt, std::nullopt, std::nullopt, 10);
    EXPECT_EQ(r.exitCode(), 2);
}

TEST(ProcessRunnerTest, CapsEachOutputStreamAndKeepsTheChildFlowing) {
    ProcessRunLimits limits;
    limits.maxOutputBytes = 64 * 1024;
    ProcessResult r = ProcessRunner::run(agentfiles::fixtureProgram("flood-agent"), {"3000000"}, std::nullopt, std::nullopt,
                                         std::nullopt, 30, {}, limits);
    EXPECT_EQ(r.exitCode(), 0);
    EXPECT_EQ(r.standardOutput.size(), limits.maxOutputBytes);
    EXPECT_EQ(r.standardError.size(), limits.maxOutputBytes);
    EXPECT_EQ(r.standardOutput.substr(0, 11), "0123456789\n");
}

TEST(ProcessRunnerTest, CapCutsBackToAWholeCharacter) {
    ProcessRunLimits limits;
    limits.maxOutputBytes = 4;  // "中" is three bytes: the second one would be split
    ProcessResult r = ProcessRunner::run("/bin/sh", {"-c", "printf '中中中'"}, std::nullopt, std::nullopt,
                                         std::nullopt, 10, {}, limits);
    EXPECT_EQ(r.standardOutput, "中");
}

TEST(ProcessRunnerTest, LaunchFailureRaisesTheSystemError) {
    TempDir dir;
    agentfiles::writeFile(dir / "plain", "#!/bin/sh\n", std::filesystem::perms(0644));
    struct Case {
        std::filesystem::path path;
        int error;
    };
    for (const auto& c : {Case{dir / "missing", ENOENT}, Case{dir / "plain", EACCES}}) {
        SCOPED_TRACE(c.path);
        try {
            ProcessRunner::run(c.path, {}, "input", std::nullopt, std::nullopt, 10);
            ADD_FAILURE() << "expected a launch error";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code().value(), c.error);
        }
    }
}

TEST(ProcessRunnerTest, EnvironmentAndWorkingDirectoryReachTheChild) {
    TempDir dir;
    testing::ScopedEnv home("HOME", "/home/tester");
    ProcessEnvironment base{{"PATH", "/usr/bin::/opt/mine:/usr/bin"}, {"QUENBY_PROBE", "value"}};
    std::filesystem::path exe = agentfiles::fixtureProgram("env-agent");
    ProcessResult r = ProcessRunner::run(exe, {}, std::nullopt, dir.path(), base, 10);
    std::string folder = exe.parent_path().string();
    EXPECT_EQ(r.standardOutput, folder +
                                    ":/home/tester/.local/bin:/home/tester/bin:/home/tester/.npm-global/bin:"
                                    "/usr/local/bin:/home/linuxbrew/.linuxbrew/bin:/usr/bin:/bin:/usr/sbin:/sbin:"
                                    "/opt/mine\n" +
                                    std::filesystem::canonical(dir.path()).string() + "\nvalue\n");
}

TEST(ProcessRunnerTest, ResolvedEnvironmentOrdersAndDeduplicatesThePath) {
    testing::ScopedEnv home("HOME", "/home/tester");
    struct Case {
        std::string executable;
        std::optional<std::string> path;
        std::string expected;
    };
    const std::string fixed =
        "/home/tester/.local/bin:/home/tester/bin:/home/tester/.npm-global/bin:/usr/local/bin:"
        "/home/linuxbrew/.linuxbrew/bin:/usr/bin:/bin:/usr/sbin:/sbin";
    const Case cases[] = {
        {"/opt/agent/bin/tool", std::nullopt, "/opt/agent/bin:" + fixed},
        // The executable's folder is a fixed one: it stays first and is not repeated.
        {"/usr/local/bin/tool", "/usr/bin:/usr/bin::/home/tester/tools",
         "/usr/local/bin:/home/tester/.local/bin:/home/tester/bin:/home/tester/.npm-global/bin:"
         "/home/linuxbrew/.linuxbrew/bin:/usr/bin:/bin:/usr/sbin:/sbin:/home/tester/tools"},
        {"tool", "", fixed},  // no folder, empty PATH: only the fixed folders
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.executable);
        ProcessEnvironment base{{"LANG", "C.UTF-8"}};
        if (c.path) base["PATH"] = *c.path;
        ProcessEnvironment env = ProcessRunner::resolvedEnvironment(c.executable, base);
        EXPECT_EQ(env["PATH"], c.expected);
        EXPECT_EQ(env.size(), 2u);
        EXPECT_EQ(env["LANG"], "C.UTF-8");
    }
}

// The one place with real time: the child ignores SIGTERM and a grandchild holds
// the output pipes; the time-out ends both before the call returns.
TEST(ProcessRunnerTest, TimeOutEndsAChildIgnoringTerminateAndItsGrandchild) {
    TempDir dir;
    agentfiles::WitnessFifo witness(dir / "witness");
    auto start = std::chrono::steady_clock::now();
    try {
        ProcessRunner::run(agentfiles::fixtureProgram("stubborn-agent"), {witness.path().string()}, std::nullopt, std::nullopt,
                           std::nullopt, 0.3);
        ADD_FAILURE() << "expected a time-out";
    } catch (const ProcessRunError& e) {
        EXPECT_EQ(e.errorCase(), ProcessRunError::Case::timedOut);
        EXPECT_EQ(e.seconds(), 0.3);
    }
    // The terminate request was given its time, then the group was killed.
    EXPECT_GE(secondsSince(start), 0.3 + ProcessRunner::kKillDelaySeconds);
    EXPECT_TRUE(witness.waitUntilAllWritersGone());
    EXPECT_EQ(witness.received(), "x");
}

TEST(ProcessRunnerTest, AgentsSeeTheTimeOutAsTheirOwnError) {
    try {
        runAgentProcess("/bin/sh", {"-c", "exec sleep 60"}, std::nullopt, std::nullopt, std::nullopt, 0.2);
        ADD_FAILURE() << "expected a time-out";
    } catch (const LocalAgentError& e) {
        EXPECT_EQ(e, LocalAgentError::timedOut(0.2));
        EXPECT_STREQ(e.what(), "Agent did not respond within 0 seconds.");
    }
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(runAgentProcess("/bin/sh", {"-c", "exec sleep 60"}, std::nullopt, std::nullopt, std::nullopt, 60,
                                 stop.get_token()),
                 ProcessCancelled);
    EXPECT_THROW(runAgentProcess("/no/such/agent", {}, std::nullopt, std::nullopt, std::nullopt, 60),
                 std::system_error);
}

TEST(ProcessRunnerTest, AGrandchildHoldingThePipesCannotHoldTheResult) {
    TempDir dir;
    agentfiles::WitnessFifo witness(dir / "witness");
    ProcessRunLimits limits;
    limits.descendantGraceSeconds = 0.2;
    ProcessResult r = ProcessRunner::run(agentfiles::fixtureProgram("orphan-agent"), {witness.path().string()}, std::nullopt,
                                         std::nullopt, std::nullopt, 60, {}, limits);
    EXPECT_EQ(r.exitCode(), 0);
    EXPECT_EQ(r.standardOutput, "answer\n");
    EXPECT_LT(r.duration, 30);
    EXPECT_TRUE(witness.waitUntilAllWritersGone());
}

TEST(ProcessRunnerTest, CancellationEndsTheWholeGroup) {
    TempDir dir;
    agentfiles::WitnessFifo witness(dir / "witness");
    std::stop_source stop;
    auto run = std::async(std::launch::async, [&] {
        ProcessRunner::run(agentfiles::fixtureProgram("stubborn-agent"), {witness.path().string()}, "ignored prompt",
                           std::nullopt, std::nullopt, 600, stop.get_token());
    });
    ASSERT_TRUE(witness.waitForWriter());  // the child is running
    stop.request_stop();
    EXPECT_THROW(run.get(), ProcessCancelled);
    EXPECT_TRUE(witness.waitUntilAllWritersGone());
}

TEST(ProcessRunnerTest, RunsInParallelWithoutSharing) {
    std::vector<std::future<ProcessResult>> runs;
    for (int i = 0; i < 8; ++i)
        runs.push_back(std::async(std::launch::async, [i] {
            return ProcessRunner::run("/bin/sh", {"-c", "cat; exit " + std::to_string(i)}, "n" + std::to_string(i),
                                      std::nullopt, std::nullopt, 30);
        }));
    for (int i = 0; i < 8; ++i) {
        ProcessResult r = runs[static_cast<size_t>(i)].get();
        EXPECT_EQ(r.exitCode(), i);
        EXPECT_EQ(r.standardOutput, "n" + std::to_string(i));
    }
}

}  // namespace
}  // namespace quenby

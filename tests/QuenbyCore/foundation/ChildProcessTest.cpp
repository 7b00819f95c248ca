#include "QuenbyCore/foundation/ChildProcess.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <limits>
#include <thread>

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace quenby {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

ChildProcessOptions shell(const std::string& script) {
    ChildProcessOptions options;
    options.arguments = {"/bin/sh", "-c", script};
    return options;
}

// Whether the process (any process, not only our child) has ended within `limit`.
bool endsWithin(pid_t pid, std::chrono::milliseconds limit) {
    int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) return errno == ESRCH;
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(limit.count()));
    ::close(fd);
    return ready == 1;
}

// Pumps until the output holds a whole line and returns it.
std::string firstLine(ChildProcess& child) {
    EXPECT_EQ(child.pump(ChildProcess::Clock::now() + 10s, {},
                         [&] { return child.output().find('\n') != std::string::npos; }),
              ChildProcess::PumpEnd::satisfied);
    return child.output().substr(0, child.output().find('\n'));
}

// Timeouts in seconds from settings become clock durations without overflow.
TEST(ChildProcessTest, DurationOfSecondsIsClamped) {
    using namespace std::chrono;
    const struct {
        double seconds;
        ChildProcess::Clock::duration expected;
    } cases[] = {
        {0, ChildProcess::Clock::duration::zero()},
        {1.5, milliseconds(1500)},
        {-5, seconds(-1)},
        {1e12, seconds(1'000'000'000)},
        {std::numeric_limits<double>::infinity(), seconds(1'000'000'000)},
    };
    for (const auto& c : cases) EXPECT_EQ(ChildProcess::duration(c.seconds), c.expected) << c.seconds;
}

TEST(ChildProcessTest, TellsAnExitCodeFromATerminatingSignal) {
    struct Case {
        std::string script;
        ChildExit expected;
    };
    const Case cases[] = {
        {"exit 0", ChildExit::exitStatus(0)},          {"exit 3", ChildExit::exitStatus(3)},
        {"exit 15", ChildExit::exitStatus(15)},  // the same number as SIGTERM, told apart
        {"kill -TERM $$", ChildExit::signal(SIGTERM)}, {"kill -KILL $$", ChildExit::signal(SIGKILL)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        ChildProcess child(shell(c.script));
        child.setInput("", true);
        EXPECT_EQ(child.pump(std::nullopt, {}), ChildProcess::PumpEnd::finished);
        EXPECT_EQ(child.termination(), c.expected);
        EXPECT_EQ(child.reap(), c.expected);
        EXPECT_TRUE(child.reaped());
    }
}

TEST(ChildProcessTest, InputAndBothOutputsFlowTogether) {
    // Far beyond a pipe's buffer: the child writes while we still write to it.
    std::string input;
    while (input.size() < (2u << 20)) input += "line 提示\n";
    ChildProcess child(shell("cat; printf done >&2"));
    child.setInput(input, true);
    EXPECT_EQ(child.pump(ChildProcess::Clock::now() + 30s, {}), ChildProcess::PumpEnd::finished);
    EXPECT_TRUE(child.output() == input);
    EXPECT_EQ(child.errorOutput(), "done");
    EXPECT_FALSE(child.outputTruncated());
    EXPECT_EQ(child.reap(), ChildExit::exitStatus(0));
}

TEST(ChildProcessTest, OutputCapKeepsTheChildFlowingAndSaysWhatWasDropped) {
    ChildProcessOptions options =
        shell("head -c 3000000 /dev/zero | tr '\\0' a; head -c 3000000 /dev/zero | tr '\\0' b >&2; exit 4");
    options.maxOutputBytes = 64 * 1024;
    ChildProcess child(options);
    child.setInput("", true);
    EXPECT_EQ(child.pump(ChildProcess::Clock::now() + 30s, {}), ChildProcess::PumpEnd::finished);
    EXPECT_EQ(child.output(), std::string(options.maxOutputBytes, 'a'));
    EXPECT_EQ(child.errorOutput(), std::string(options.maxOutputBytes, 'b'));
    EXPECT_TRUE(child.outputTruncated());
    EXPECT_TRUE(child.errorOutputTruncated());
    EXPECT_EQ(child.reap(), ChildExit::exitStatus(4));
}

TEST(ChildProcessTest, TimeOutAndStopLeaveTheChildRunningUntilItsGroupIsEnded) {
    {
        ChildProcess child(shell("echo started; exec sleep 60"));
        EXPECT_EQ(firstLine(child), "started");
        EXPECT_EQ(child.pump(ChildProcess::Clock::now() + 50ms, {}), ChildProcess::PumpEnd::timedOut);
        EXPECT_FALSE(child.termination());
        EXPECT_EQ(child.endGroup(), ChildExit::signal(SIGTERM));
    }
    {
        ChildProcess child(shell("echo started; exec sleep 60"));
        EXPECT_EQ(firstLine(child), "started");
        std::stop_source stop;
        std::jthread asker([&] { stop.request_stop(); });
        // No deadline: only the stop request can end this.
        EXPECT_EQ(child.pump(std::nullopt, stop.get_token()), ChildProcess::PumpEnd::stopped);
        EXPECT_EQ(child.endGroup(), ChildExit::signal(SIGTERM));
    }
}

TEST(ChildProcessTest, AChildThatExitedByTheDeadlineHasNotTimedOut) {
    ChildProcess child(shell("exit 2"));
    child.setInput("", true);
    ASSERT_TRUE(endsWithin(child.pid(), 10s));
    EXPECT_EQ(child.pump(ChildProcess::Clock::now() - 1s, {}), ChildProcess::PumpEnd::finished);
    EXPECT_EQ(child.reap(), ChildExit::exitStatus(2));
}

// The child ignores SIGTERM and leaves a grandchild that ignores it too and
// holds the output pipes: the grace ends the wait for the pipes, and ending the
// group leaves nothing of it behind.
TEST(ChildProcessTest, EndingTheGroupEndsAGrandchildThatIgnoresTerminate) {
    ChildProcess child(shell("trap '' TERM; (trap '' TERM; exec sleep 60) & echo $!; exec sleep 60"));
    const pid_t grandchild = static_cast<pid_t>(std::stol(firstLine(child)));
    EXPECT_EQ(::getpgid(grandchild), child.pid());
    const auto start = ChildProcess::Clock::now();
    EXPECT_EQ(child.endGroup(100ms), ChildExit::signal(SIGKILL));
    EXPECT_GE(ChildProcess::Clock::now() - start, 100ms);  // the terminate request was given its time
    EXPECT_TRUE(endsWithin(grandchild, 5s));
}

TEST(ChildProcessTest, AGrandchildHoldingThePipesCannotHoldTheWaitPastTheGrace) {
    ChildProcess child(shell("sleep 60 & echo answer"));
    child.setInput("", true);
    EXPECT_EQ(child.pump(ChildProcess::Clock::now() + 30s, {}, {}, 100ms), ChildProcess::PumpEnd::finished);
    EXPECT_EQ(child.termination(), ChildExit::exitStatus(0));
    EXPECT_EQ(child.output(), "answer\n");
    EXPECT_FALSE(child.outputsEnded());
    EXPECT_EQ(child.endGroup(), ChildExit::exitStatus(0));
}

// A process about to end without unwinding ends its children's groups at
// once; programs handed to the desktop are left running.
TEST(ChildProcessTest, EndingEveryGroupEndsTheOwnedChildrenOnly) {
    ChildProcess owned(shell("trap '' TERM; (trap '' TERM; exec sleep 60) & echo $!; exec sleep 60"));
    const pid_t grandchild = static_cast<pid_t>(std::stol(firstLine(owned)));
    ChildProcess quick(shell("echo started; exec sleep 60"));
    EXPECT_EQ(firstLine(quick), "started");
    ChildProcessOptions handedOptions = shell("exec sleep 60");
    handedOptions.pipes = false;
    handedOptions.endGroupOnDestruction = false;
    ChildProcess handed(handedOptions);

    ChildProcess::endEveryGroup(100ms);
    EXPECT_TRUE(endsWithin(owned.pid(), 5s));
    EXPECT_TRUE(endsWithin(grandchild, 5s));
    EXPECT_TRUE(endsWithin(quick.pid(), 5s));
    EXPECT_FALSE(endsWithin(handed.pid(), 200ms));
    // Nothing was reaped behind the owners' backs.
    EXPECT_EQ(owned.reapIfExited(), ChildExit::signal(SIGKILL));
    EXPECT_EQ(quick.reapIfExited(), ChildExit::signal(SIGTERM));
    handed.endGroup();
}

TEST(ChildProcessTest, DestroyingARunningChildEndsItsGroup) {
    pid_t pid = -1;
    {
        ChildProcess child(shell("echo started; exec sleep 60"));
        EXPECT_EQ(firstLine(child), "started");
        pid = child.pid();
    }
    // Reaped: the pid is no longer ours to wait for.
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(ChildProcessTest, ALaunchFailureIsTheSystemError) {
    TempDir dir;
    std::ofstream(dir / "plain") << "#!/bin/sh\n";
    struct Case {
        std::filesystem::path program;
        int error;
    };
    for (const auto& c : {Case{dir / "missing", ENOENT}, Case{dir / "plain", EACCES}}) {
        ChildProcessOptions options;
        options.arguments = {c.program.string()};
        try {
            ChildProcess child(options);
            ADD_FAILURE() << "started " << c.program;
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code().value(), c.error) << c.program;
        }
    }
}

TEST(ChildProcessTest, EnvironmentFolderAndOwnSessionReachTheChild) {
    TempDir dir;
    ChildProcessOptions options = shell("printf '%s|%s|' \"$PROBE\" \"$PWD\"; ps -o sid= -p $$ | tr -d ' '");
    options.environment = std::vector<std::string>{"PROBE=value", "PATH=/usr/bin:/bin"};
    options.workingDirectory = dir.path();
    options.ownSession = true;
    ChildProcess child(options);
    child.setInput("", true);
    EXPECT_EQ(child.pump(ChildProcess::Clock::now() + 10s, {}), ChildProcess::PumpEnd::finished);
    EXPECT_EQ(child.output(),
              "value|" + std::filesystem::canonical(dir.path()).string() + "|" + std::to_string(child.pid()) + "\n");
}

TEST(ChildProcessTest, FindsTheFirstExecutableOnASearchPath) {
    TempDir dir;
    auto make = [&](const std::filesystem::path& path, std::filesystem::perms mode) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << "#!/bin/sh\n";
        std::filesystem::permissions(path, mode);
    };
    make(dir / "a" / "tool", std::filesystem::perms(0644));  // not executable
    make(dir / "b" / "other", std::filesystem::perms(0755));
    make(dir / "c" / "tool", std::filesystem::perms(0755));
    std::filesystem::create_directories(dir / "b" / "tool");  // a folder, not a file
    const std::string path = "::" + (dir / "a").string() + ":" + (dir / "b").string() + ":" + (dir / "c").string();
    EXPECT_EQ(findExecutableOnPath({"tool"}, path), dir / "c" / "tool");
    EXPECT_EQ(findExecutableOnPath({"tool", "other"}, path), dir / "b" / "other");  // folder by folder
    EXPECT_EQ(findExecutableOnPath({"missing"}, path), std::nullopt);
    EXPECT_EQ(findExecutableOnPath({"tool"}, ""), std::nullopt);
}

}  // namespace
}  // namespace quenby

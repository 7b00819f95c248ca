// The agent version probes and the texts of the diagnostic package's log
// folder and inventory, against real child programs.

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "QuenbyApp/shell/diagnostics/AmbrelDiagnosticExporter.h"
#include "QuenbyCore/foundation/FileIO.h"
#include "support/TempDir.h"

namespace quenby::app {
namespace {

namespace fs = std::filesystem;
namespace exporter = AmbrelDiagnosticExporter;
using namespace std::chrono_literals;

fs::path script(const quenby::testing::TempDir& dir, const std::string& name, const std::string& body,
                mode_t mode = 0755) {
    const fs::path path = dir / name;
    writeFileAtomically(path, "#!/bin/sh\n" + body, mode);
    ::chmod(path.c_str(), mode);
    return path;
}

// Whether `pid` is gone (a zombie counts as gone: it runs nothing).
bool processGone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return true;
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

struct ProbeCase {
    const char* name;
    std::string body;
    std::string expected;
};

TEST(DiagnosticProbeTest, VersionOutputIsTrimmedCutOrReplaced) {
    const std::string longLine(70'000, 'x');
    const std::vector<ProbeCase> cases = {
        {"plain", "echo '  agent 1.2.3  '\n", "agent 1.2.3"},
        {"error stream too", "echo 'agent 2.0'\necho 'build 7' >&2\n", "agent 2.0\nbuild 7"},
        {"white space only", "printf ' \\n\\t\\n   '\n", "未返回版本信息"},
        {"nothing", "exit 0\n", "未返回版本信息"},
        {"not UTF-8", "printf '\\377\\376 1.0'\n", "未返回版本信息"},
        // Larger than a pipe holds: read while it runs, then cut to 500 characters.
        {"70 KB", "head -c 70000 /dev/zero | tr '\\0' 'x'\n", longLine.substr(0, 500)},
        {"500 characters of Chinese and more", "i=0; while [ $i -lt 600 ]; do printf '版'; i=$((i+1)); done\n",
         [] {
             std::string s;
             for (int i = 0; i < 500; ++i) s += "版";
             return s;
         }()},
        {"exit status ignored", "echo 'v9'\nexit 3\n", "v9"},
    };
    quenby::testing::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path program = script(dir, "probe", c.body);
        EXPECT_EQ(exporter::captureVersion(program, 5s), c.expected);
    }
}

TEST(DiagnosticProbeTest, AProgramThatCannotStartIsAReadFailure) {
    quenby::testing::TempDir dir;
    const fs::path program = dir / "broken";
    writeFileAtomically(program, "#!/nonexistent/interpreter\n", 0755);
    ::chmod(program.c_str(), 0755);
    EXPECT_EQ(exporter::captureVersion(program), "读取失败：No such file or directory");
}

TEST(DiagnosticProbeTest, AProgramThatNeverAnswersIsEndedWithItsChildren) {
    quenby::testing::TempDir dir;
    const fs::path pids = dir / "pids";
    // A child in the background and the program itself both keep running.
    const fs::path program = script(dir, "sleeper", "sleep 30 &\necho $! > '" + pids.string() +
                                                        "'\necho $$ >> '" + pids.string() + "'\nsleep 30\n");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(exporter::captureVersion(program, 2s), "读取超时");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 8s);
    std::ifstream in(pids);
    std::vector<pid_t> written;
    for (pid_t pid; in >> pid;) written.push_back(pid);
    ASSERT_EQ(written.size(), 2u);
    // The group was killed and the program reaped; the orphan is reaped by
    // the system, which may take a moment.
    for (const pid_t pid : written) {
        for (int i = 0; i < 200 && !processGone(pid); ++i) std::this_thread::sleep_for(10ms);
        EXPECT_TRUE(processGone(pid)) << pid;
    }
}

TEST(DiagnosticProbeTest, AStopEndsTheProbe) {
    quenby::testing::TempDir dir;
    const fs::path program = script(dir, "sleeper", "sleep 30\n");
    std::stop_source stop;
    stop.request_stop();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(exporter::captureVersion(program, 20s, stop.get_token()), AmbrelDiagnosticExportError);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST(DiagnosticProbeTest, AgentVersionsProbeOnlyExecutableFiles) {
    quenby::testing::TempDir dir;
    const fs::path probe = script(dir, "agent", "echo 'agent 1.2.3'\n");
    const fs::path notExecutable = script(dir, "plain", "echo 'never run'\n", 0644);
    auto agent = [](std::string name, std::string kind, std::string path) {
        AmbrelDiagnosticSnapshot::Agent a;
        a.name = std::move(name);
        a.kind = std::move(kind);
        a.executablePath = std::move(path);
        return a;
    };
    EXPECT_EQ(exporter::agentVersionsText({}), "\n");
    EXPECT_EQ(exporter::agentVersionsText({
                  agent("Codex", "codex_cli", probe.string()),
                  agent("Claude Code", "claude_code", ""),
                  agent("Mine", "custom_cli", notExecutable.string()),
                  agent("Folder", "custom_cli", dir.path().string()),
              }),
              "Codex [codex_cli]\n路径：" + probe.string() +
                  "\n版本：agent 1.2.3\n\n"
                  "Claude Code [claude_code]: 未检测到可执行文件\n\n"
                  "Mine [custom_cli]: 未检测到可执行文件\n\n"
                  "Folder [custom_cli]: 未检测到可执行文件\n");
}

TEST(DiagnosticProbeTest, InventoryListsCopiedNamesInOrderAndTheExclusions) {
    EXPECT_EQ(exporter::inventoryText({"observation-settings.json", "memories", "agent-bindings.json", "event-stream"},
                                      "/home/u/.local/share/Quenby"),
              "已包含：agent-bindings.json, event-stream, memories, observation-settings.json\n"
              "明确排除：managed-tools, agent-workspace, auth-flows, install-flows\n"
              "本地数据来源：/home/u/.local/share/Quenby");
    EXPECT_EQ(exporter::inventoryText({}, "/d"),
              "已包含：\n明确排除：managed-tools, agent-workspace, auth-flows, install-flows\n本地数据来源：/d");
}

}  // namespace
}  // namespace quenby::app

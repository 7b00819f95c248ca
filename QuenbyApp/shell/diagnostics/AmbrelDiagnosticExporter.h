#pragma once

// Builds the diagnostic package the user saves: the folder "Ambrel诊断" (the
// snapshot, a read-me, redacted copies of the data root's items, the log
// folder with the journal, crash entries, preferences and agent versions, and
// an inventory), written as one zip archive where the user chose. Nothing is
// sent anywhere. Plain C++; every operation blocks (files, child programs):
// call off the main thread. Thread-safe: operations share no state.

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include "QuenbyApp/shell/diagnostics/AmbrelDiagnosticSnapshot.h"

namespace quenby::app {

// Why an export ended without a package; what() is the text shown after
// "诊断包生成失败：". Failures of the file system arrive as std::system_error
// or std::filesystem::filesystem_error instead.
class AmbrelDiagnosticExportError : public std::runtime_error {
public:
    enum class Code {
        archive,  // the zip writer failed: its own message, else "诊断包压缩失败。"
        stopped,  // the export was asked to stop
    };
    AmbrelDiagnosticExportError(Code code, const std::string& description)
        : std::runtime_error(description), code_(code) {}
    Code code() const { return code_; }

    static AmbrelDiagnosticExportError archive(const std::string& writerMessage);
    static AmbrelDiagnosticExportError stopped();

private:
    Code code_;
};

namespace AmbrelDiagnosticExporter {

// The items of the data root that are copied, in this order.
inline constexpr std::array<const char*, 6> includedNames = {
    "event-stream", "memories", "ambrel", "diagnostics", "agent-bindings.json", "observation-settings.json"};
// Named in the inventory as left out on purpose.
inline constexpr std::array<const char*, 4> excludedNames = {"managed-tools", "agent-workspace", "auth-flows",
                                                             "install-flows"};

inline constexpr const char* kPackageFolder = "Ambrel诊断";
inline constexpr const char* kWorkFolderPrefix = "ambrel-diagnostics-";
inline constexpr std::chrono::milliseconds kRetryPause{150};
inline constexpr std::chrono::seconds kProbeTimeout{5};
// Version output is cut to this many characters.
inline constexpr size_t kVersionCharacterLimit = 500;

// The read-me "请先阅读.txt": sixteen lines, no final line feed.
const std::string& readMeText();

struct Options {
    // Holds the work folders; empty: $XDG_CACHE_HOME/Quenby (~/.cache/Quenby).
    std::filesystem::path workRoot;
    // The preferences file copied as "应用偏好.json"; empty: the application's.
    std::filesystem::path preferencesFile;
    // Copies one item (a file or a folder) to a destination that does not
    // exist; throws on failure. Empty: the redacting copier.
    std::function<void(const std::filesystem::path& source, const std::filesystem::path& destination)> copyItem;
    // The pause before a failed copy is tried again; it returns early when
    // `stop` is triggered. Empty: a real wait.
    std::function<void(std::chrono::milliseconds, std::stop_token stop)> pause;
    // How long a version probe may run before its process group is ended.
    std::chrono::milliseconds probeTimeout = kProbeTimeout;
};

// Writes the package for `snapshot` and the data root `dataRoot` to
// `destination`. An included item that is a symbolic link is left out, and
// links inside the package are never followed. The archive is written to a private temporary file beside
// the destination and renamed over it only when complete, so a failure or a
// stop leaves an existing destination as it was. The work folder (0700, in
// the work root) is removed on every exit; work folders left by an export
// that crashed are removed first. Throws AmbrelDiagnosticExportError (archive
// failure, stop) or a file-system error; `stop` ends it at the next step.
void exportPackage(const std::filesystem::path& destination, const AmbrelDiagnosticSnapshot& snapshot,
                   const std::filesystem::path& dataRoot, const Options& options = {}, std::stop_token stop = {});

// What "Agent 版本.txt" holds for these agents: per agent its name, kind,
// path and probed version, or "<name> [<kind>]: 未检测到可执行文件" when its
// path is empty or names no executable file; entries separated by an empty
// line, with a final line feed. Throws AmbrelDiagnosticExportError::stopped.
std::string agentVersionsText(const std::vector<AmbrelDiagnosticSnapshot::Agent>& agents,
                              std::chrono::milliseconds probeTimeout = kProbeTimeout, std::stop_token stop = {});

// Runs `executable --version` with this process's environment and answers its
// trimmed output (standard output, then standard error), cut to 500
// characters; "未返回版本信息" for empty or non-UTF-8 output, "读取超时" when
// it still runs after `timeout` (its whole process group is ended),
// "读取失败：<reason>" when it cannot be started. Throws
// AmbrelDiagnosticExportError::stopped when `stop` is triggered.
std::string captureVersion(const std::filesystem::path& executable,
                           std::chrono::milliseconds timeout = kProbeTimeout, std::stop_token stop = {});

// The inventory "文件清单.txt": the copied names in ascending order, the
// excluded names and the data root's path, on three lines without a final
// line feed.
std::string inventoryText(std::vector<std::string> copiedNames, const std::filesystem::path& dataRoot);

}  // namespace AmbrelDiagnosticExporter

}  // namespace quenby::app

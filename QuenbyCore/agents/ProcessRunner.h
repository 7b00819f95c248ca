#pragma once

// Runs one agent program as a child process: the prompt on its standard input,
// both output streams collected whole, the run bounded by a time-out. The
// runner knows nothing of agents; callers decide what an exit code means.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include "QuenbyCore/foundation/ChildProcess.h"

namespace quenby {

using ProcessEnvironment = std::map<std::string, std::string>;

struct ProcessResult {
    std::string standardOutput;  // UTF-8; empty when the bytes were not valid UTF-8
    std::string standardError;   // the same for standard error
    ChildExit termination;       // the exit status, or the signal that ended the child
    double duration = 0;         // seconds from just before the launch until both streams ended

    // What an agent's failure reports: the exit status, or the signal's number.
    int32_t exitCode() const { return termination.code; }

    friend bool operator==(const ProcessResult&, const ProcessResult&) = default;
};

// The runner's own failures. Callers that speak to the user map them to their
// own errors (the agents to LocalAgentError).
class ProcessRunError : public std::runtime_error {
public:
    enum class Case { timedOut, cancelled };

    static ProcessRunError timedOut(double seconds);

    Case errorCase() const { return case_; }
    // timedOut: the time-out in seconds; 0 otherwise.
    double seconds() const { return seconds_; }

protected:
    ProcessRunError(Case c, const std::string& description, double seconds)
        : std::runtime_error(description), case_(c), seconds_(seconds) {}

private:
    Case case_;
    double seconds_ = 0;
};

// The cancelled case, a type of its own so that layers above the agents can
// treat a stop request apart from a failure.
class ProcessCancelled final : public ProcessRunError {
public:
    ProcessCancelled() : ProcessRunError(Case::cancelled, "The agent process was cancelled.", 0) {}
};

struct ProcessRunLimits {
    // Each output stream keeps at most this many bytes (cut back to a whole
    // UTF-8 character); the rest is read and dropped so the child never blocks.
    size_t maxOutputBytes = 32u << 20;
    // After the child has exited, how long descendants that still hold its
    // output pipes may keep them before the group is ended and the result returned.
    double descendantGraceSeconds = 1.0;
};

class ProcessRunner {
public:
    ProcessRunner() = delete;

    // Seconds between the terminate request and the forced kill.
    static constexpr double kKillDelaySeconds =
        std::chrono::duration<double>(ChildProcess::kKillDelay).count();

    // Starts `executable` (no shell; `arguments` passed as they are) in its own
    // process group with the environment from resolvedEnvironment() (`environment`
    // absent: this process's), writes `standardInput` (if any) and closes it, and
    // waits for the child to exit and both streams to end. `currentDirectory`
    // absent: the inherited one. Other descriptors are not inherited.
    //
    // `timeout` (seconds, covering the input write too) or a stop request ends the
    // whole group: SIGTERM at once, SIGKILL to what is left once the child has
    // exited or kKillDelaySeconds passed; the call returns when nothing of the
    // group runs any more. A non-finite `timeout` never fires.
    //
    // Returns the result for any exit status. Throws std::system_error with the
    // launch error when the child cannot be started, ProcessRunError::timedOut
    // (output discarded) on time-out, ProcessCancelled on a stop request.
    // Thread-safe: runs share nothing. Blocks the calling thread.
    static ProcessResult run(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                             const std::optional<std::string>& standardInput,
                             const std::optional<std::filesystem::path>& currentDirectory,
                             const std::optional<ProcessEnvironment>& environment, double timeout,
                             std::stop_token stopToken = {}, const ProcessRunLimits& limits = {});

    // `base` with "PATH" replaced by: the executable's folder, the standard
    // folders (AgentSearchLocations::standardFolders of the current user), then
    // base's own PATH entries; empty entries and repeats dropped, first
    // occurrence kept. Nothing else changes. Thread-safe.
    static ProcessEnvironment resolvedEnvironment(const std::filesystem::path& executable, ProcessEnvironment base);

    // This process's environment as a map.
    static ProcessEnvironment currentEnvironment();

    // The environment as "NAME=value" entries for ChildProcessOptions.
    static std::vector<std::string> environmentEntries(const ProcessEnvironment& environment);
};

}  // namespace quenby

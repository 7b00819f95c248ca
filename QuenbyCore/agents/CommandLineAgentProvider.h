#pragma once

// Runs a command-line agent program (Codex CLI, Claude Code, Pellen CLI or a
// custom program) once per prompt: the prompt on standard input, the answer as
// plain text on standard output.

#include <filesystem>
#include <string>
#include <vector>

#include "QuenbyCore/agents/LocalAgentProvider.h"

namespace quenby {

class CommandLineAgentProvider final : public LocalAgentProvider {
public:
    enum class Command { codex, claude, pellen, custom };

    // The time-out floor of the named agents' prompts, seconds.
    static constexpr double kPromptTimeoutFloor = 360;
    // The longest a probe may run, seconds.
    static constexpr double kProbeTimeoutLimit = 10;

    // `dataRoot` holds "agent-workspace", the working folder of every prompt run.
    CommandLineAgentProvider(LocalAgentConfiguration configuration, Command command,
                             std::filesystem::path dataRoot = AgentSearchLocations::current().dataRoot);

    const LocalAgentConfiguration& configuration() const override { return configuration_; }
    Command command() const { return command_; }

    // Not available with "Executable was not found at <path>." when missing;
    // otherwise runs the status/version command (at most 10 s) and reports its
    // first useful output with the synthetic-test hint. Never throws.
    LocalAgentProbeResult probe(std::stop_token stopToken = {}) const override;

    // Runs the program in agent-workspace with the prompt on standard input.
    // Throws LocalAgentError::unavailable (missing executable), processFailed
    // (non-zero exit, with the diagnosed standard error), emptyResponse (blank
    // output), the runner's timedOut / launch error, or the folder's creation error.
    LocalAgentResponse complete(const std::string& prompt, std::stop_token stopToken = {}) const override;

    // The argument list of a prompt run, with the working folder at `workspace`.
    std::vector<std::string> arguments(const std::filesystem::path& workspace) const;
    // The probe's argument list.
    std::vector<std::string> probeArguments() const;
    // The prompt time-out: at least kPromptTimeoutFloor for the named agents,
    // as configured for custom ones.
    double promptTimeout() const;
    // The probe time-out: the configured one, at most kProbeTimeoutLimit.
    double probeTimeout() const;
    // dataRoot/agent-workspace.
    std::filesystem::path workspace() const { return dataRoot_ / "agent-workspace"; }

private:
    LocalAgentConfiguration configuration_;
    Command command_;
    std::filesystem::path dataRoot_;
};

}  // namespace quenby

#pragma once

// Agent programs run through the process runner, with the runner's failures
// in the agents' own terms.

#include "QuenbyCore/agents/ProcessRunner.h"

namespace quenby {

// ProcessRunner::run with the same arguments and promises, except that a
// time-out is raised as LocalAgentError::timedOut(timeout). ProcessCancelled
// and launch errors (std::system_error) pass unchanged. Thread-safe.
ProcessResult runAgentProcess(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                              const std::optional<std::string>& standardInput,
                              const std::optional<std::filesystem::path>& currentDirectory,
                              const std::optional<ProcessEnvironment>& environment, double timeout,
                              std::stop_token stopToken = {}, const ProcessRunLimits& limits = {});

}  // namespace quenby

#include "QuenbyCore/agents/AgentProcess.h"

#include "QuenbyCore/agents/LocalAgentError.h"

namespace quenby {

ProcessResult runAgentProcess(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                              const std::optional<std::string>& standardInput,
                              const std::optional<std::filesystem::path>& currentDirectory,
                              const std::optional<ProcessEnvironment>& environment, double timeout,
                              std::stop_token stopToken, const ProcessRunLimits& limits) {
    try {
        return ProcessRunner::run(executable, arguments, standardInput, currentDirectory, environment, timeout,
                                  std::move(stopToken), limits);
    } catch (const ProcessRunError& error) {
        if (error.errorCase() == ProcessRunError::Case::timedOut) throw LocalAgentError::timedOut(error.seconds());
        throw;
    }
}

}  // namespace quenby

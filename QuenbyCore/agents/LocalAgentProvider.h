#pragma once

// A configured agent turned into something that answers prompts, and the
// factory that picks the provider for a configuration's kind.

#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>

#include "QuenbyCore/agents/AgentSearchLocations.h"
#include "QuenbyCore/agents/LocalAgentConfiguration.h"
#include "QuenbyCore/agents/LocalAgentResponse.h"

namespace quenby {

// Implementations keep their own copy of the configuration and share no state:
// any number of calls may run at once, each with its own child process.
class LocalAgentProvider {
public:
    virtual ~LocalAgentProvider() = default;

    // The configuration the provider was made from.
    virtual const LocalAgentConfiguration& configuration() const = 0;

    // Whether the program can be used, with a message for the user. Never throws;
    // blocks for at most about 10 seconds.
    virtual LocalAgentProbeResult probe(std::stop_token stopToken = {}) const = 0;

    // The agent's answer to `prompt` (blocking). Throws LocalAgentError, the
    // launch or file-system error (std::system_error), or ProcessCancelled.
    virtual LocalAgentResponse complete(const std::string& prompt, std::stop_token stopToken = {}) const = 0;
};

// True when `path` names a regular file the current user may execute.
bool isExecutableFile(const std::string& path);

class LocalAgentProviderFactory {
public:
    LocalAgentProviderFactory() = delete;

    // The provider for the configuration's kind: the command-line provider for
    // codex, Claude Code, Pellen and custom agents, the corvcli provider for
    // Ostra. `locations` gives the data root (agent-workspace) and the corvcli
    // search lists. Throws LocalAgentError::unsupportedConfiguration for a custom
    // agent with the MCP transport. Thread-safe.
    static std::unique_ptr<LocalAgentProvider> make(
        const LocalAgentConfiguration& configuration,
        const AgentSearchLocations& locations = AgentSearchLocations::current());
};

}  // namespace quenby

#include "QuenbyCore/agents/LocalAgentProvider.h"

#include <unistd.h>

#include <system_error>

#include "QuenbyCore/agents/CommandLineAgentProvider.h"
#include "QuenbyCore/agents/LocalAgentError.h"
#include "QuenbyCore/agents/OstraCorvcliProvider.h"

namespace quenby {

bool isExecutableFile(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    return ::access(path.c_str(), X_OK) == 0;
}

std::unique_ptr<LocalAgentProvider> LocalAgentProviderFactory::make(const LocalAgentConfiguration& configuration,
                                                                    const AgentSearchLocations& locations) {
    using Command = CommandLineAgentProvider::Command;
    switch (configuration.kind) {
        case LocalAgentKind::codexCLI:
            return std::make_unique<CommandLineAgentProvider>(configuration, Command::codex, locations.dataRoot);
        case LocalAgentKind::claudeCode:
            return std::make_unique<CommandLineAgentProvider>(configuration, Command::claude, locations.dataRoot);
        case LocalAgentKind::pellenCLI:
            return std::make_unique<CommandLineAgentProvider>(configuration, Command::pellen, locations.dataRoot);
        case LocalAgentKind::ostraMCP:
            return std::make_unique<OstraCorvcliProvider>(configuration, locations);
        case LocalAgentKind::customCLI:
            if (configuration.transport != LocalAgentTransport::standardInput)
                throw LocalAgentError::unsupportedConfiguration("Custom agents currently support stdin transport only.");
            return std::make_unique<CommandLineAgentProvider>(configuration, Command::custom, locations.dataRoot);
    }
    throw LocalAgentError::unsupportedConfiguration("Unknown agent kind.");
}

}  // namespace quenby

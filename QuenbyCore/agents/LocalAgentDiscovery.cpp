#include "QuenbyCore/agents/LocalAgentDiscovery.h"

#include <map>

#include "QuenbyCore/foundation/ChildProcess.h"
#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby {

namespace {

struct Identity {
    const char* id;
    const char* displayName;
    LocalAgentTransport transport;
    const char* notFoundNote;
};

Identity identity(LocalAgentKind kind) {
    switch (kind) {
        case LocalAgentKind::codexCLI:
            return {"codex-cli", "Codex CLI", LocalAgentTransport::standardInput, "Codex CLI was not found."};
        case LocalAgentKind::claudeCode:
            return {"claude-code", "Claude Code", LocalAgentTransport::standardInput, "Claude Code was not found."};
        case LocalAgentKind::pellenCLI:
            return {"pellen-cli", "Pellen CLI", LocalAgentTransport::standardInput, "Pellen CLI was not found."};
        case LocalAgentKind::ostraMCP:
            return {"ostra-mcp", "Ostra via corvcli MCP", LocalAgentTransport::mcpStandardIO,
                    "corvcli was not found."};
        case LocalAgentKind::customCLI:
            break;
    }
    return {"custom-cli", "Custom CLI", LocalAgentTransport::standardInput, ""};
}

}  // namespace

std::optional<std::string> LocalAgentDiscovery::firstExecutable(const std::vector<std::string>& names,
                                                                const std::vector<std::filesystem::path>& knownPaths,
                                                                const ProcessEnvironment& environment) {
    std::string_view path;
    if (auto it = environment.find("PATH"); it != environment.end()) path = it->second;
    if (auto found = findExecutableOnPath(names, path)) return found->string();
    for (const auto& known : knownPaths)
        if (isExecutableRegularFile(known)) return known.string();
    return std::nullopt;
}

std::optional<std::string> LocalAgentDiscovery::executablePath(LocalAgentKind kind,
                                                               const ProcessEnvironment& environment,
                                                               const AgentSearchLocations& locations) {
    if (kind == LocalAgentKind::customCLI) return std::nullopt;
    AgentSearchList list = locations.forKind(kind);
    return firstExecutable(list.names, list.knownPaths, environment);
}

LocalAgentConfiguration LocalAgentDiscovery::unavailableConfiguration(LocalAgentKind kind) {
    Identity who = identity(kind);
    LocalAgentConfiguration c;
    c.id = who.id;
    c.kind = kind;
    c.displayName = who.displayName;
    c.executablePath = "";
    c.transport = who.transport;
    c.timeoutSeconds = LocalAgentConfiguration::defaultTimeoutSeconds;
    c.isAvailable = false;
    c.availabilityNote = who.notFoundNote;
    return c;
}

std::vector<LocalAgentConfiguration> LocalAgentDiscovery::discover(const ProcessEnvironment& environment,
                                                                   const AgentSearchLocations& locations) {
    std::vector<LocalAgentConfiguration> found;
    for (LocalAgentKind kind : kDiscoverableLocalAgentKinds) {
        LocalAgentConfiguration c = unavailableConfiguration(kind);
        if (auto path = executablePath(kind, environment, locations)) {
            c.executablePath = *path;
            c.isAvailable = true;
            c.availabilityNote = kind == LocalAgentKind::ostraMCP
                                     ? "Requires Corvana SSO and Ostra access; live status is checked by Synthetic Test."
                                     : *path;
        }
        found.push_back(std::move(c));
    }
    return found;
}

AgentBindingSettings LocalAgentDiscovery::merge(const AgentBindingSettings& saved,
                                                const std::vector<LocalAgentConfiguration>& discovered) {
    std::vector<LocalAgentConfiguration> agents;
    std::map<std::string, size_t> byID;
    for (const auto& agent : saved.agents) {
        if (byID.count(agent.id)) continue;  // a hand-edited duplicate: the first one stands
        byID.emplace(agent.id, agents.size());
        agents.push_back(agent);
    }
    for (const auto& found : discovered) {
        if (auto it = byID.find(found.id); it != byID.end()) {
            LocalAgentConfiguration& agent = agents[it->second];
            agent.executablePath = found.executablePath;
            agent.isAvailable = found.isAvailable;
            agent.availabilityNote = found.availabilityNote;
            agent = agent.upgradingTimeout();
        } else {
            byID.emplace(found.id, agents.size());
            agents.push_back(found);
        }
    }

    std::vector<std::pair<std::string, LocalAgentConfiguration>> keyed;
    keyed.reserve(agents.size());
    for (auto& agent : agents) keyed.emplace_back(text::canonicalComposition(agent.displayName), std::move(agent));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return a.second.id < b.second.id;
    });

    AgentBindingSettings merged = saved;
    merged.agents.clear();
    for (auto& [key, agent] : keyed) merged.agents.push_back(std::move(agent));
    if (!merged.selectedAgentID) {
        for (const auto& found : discovered) {
            if (found.isAvailable) {
                merged.selectedAgentID = found.id;
                break;
            }
        }
    }
    return merged;
}

}  // namespace quenby

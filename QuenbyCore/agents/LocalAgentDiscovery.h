#pragma once

// Finds the agent programs this system can drive and folds them into the saved
// settings. A program counts as found when a candidate path names a regular
// file the current user may execute; nothing is run.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "QuenbyCore/agents/AgentBindingSettings.h"
#include "QuenbyCore/agents/AgentSearchLocations.h"
#include "QuenbyCore/agents/LocalAgentConfiguration.h"
#include "QuenbyCore/agents/ProcessRunner.h"

namespace quenby {

// Stateless; every function is thread-safe and checks the file system afresh.
class LocalAgentDiscovery {
public:
    LocalAgentDiscovery() = delete;

    // The first executable candidate: every folder of the environment's PATH (in
    // order, empty pieces skipped, relative folders taken from the working
    // directory) with each of `names` in order, then `knownPaths` in order.
    // nullopt when none is executable.
    static std::optional<std::string> firstExecutable(const std::vector<std::string>& names,
                                                      const std::vector<std::filesystem::path>& knownPaths,
                                                      const ProcessEnvironment& environment);

    // The first usable path for `kind`; nullopt for customCLI, without looking.
    static std::optional<std::string> executablePath(
        LocalAgentKind kind, const ProcessEnvironment& environment,
        const AgentSearchLocations& locations = AgentSearchLocations::current());

    // One configuration per discoverable kind, always all four, in the order
    // codex, Claude Code, Pellen, Ostra; unavailable ones with an empty path and
    // their not-found note.
    static std::vector<LocalAgentConfiguration> discover(
        const ProcessEnvironment& environment, const AgentSearchLocations& locations = AgentSearchLocations::current());

    // The saved settings with the discovered agents folded in: a saved agent of
    // the same id takes only the path, availability and note (and the time-out
    // upgrade); new ones are added; others stay. Agents are sorted by display
    // name (code-point order after canonical normalisation; ties by id). A
    // missing selection becomes the first available discovered agent. Of saved
    // agents sharing an id, the first is kept.
    static AgentBindingSettings merge(const AgentBindingSettings& saved,
                                      const std::vector<LocalAgentConfiguration>& discovered);

    // The fixed identity of a discoverable kind with nothing found.
    static LocalAgentConfiguration unavailableConfiguration(LocalAgentKind kind);
};

}  // namespace quenby

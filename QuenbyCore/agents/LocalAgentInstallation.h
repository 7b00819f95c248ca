#pragma once

// Installation of agent programs on request. Only Claude Code has an
// installation contract: a POSIX sh script, opened in the user's terminal,
// installs its npm package into the user's own prefix (~/.local; npm checks the
// registry's integrity hashes), runs its sign-in and leaves a one-line result
// marker that the application watches.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "QuenbyCore/agents/AgentSearchLocations.h"
#include "QuenbyCore/agents/LocalAgentConfiguration.h"
#include "QuenbyCore/platform/DesktopOpener.h"

namespace quenby {

struct AgentInstallationContract {
    std::string actionTitle;
    std::string documentationURL;

    friend bool operator==(const AgentInstallationContract&, const AgentInstallationContract&) = default;
};

struct AgentInstallationLaunch {
    std::filesystem::path scriptURL;
    std::filesystem::path completionMarkerURL;

    friend bool operator==(const AgentInstallationLaunch&, const AgentInstallationLaunch&) = default;
};

// What the installation script is built from. defaults() gives the real ones;
// tests point the search path and candidates into a temporary tree.
struct InstallationScriptParameters {
    std::filesystem::path markerPath;
    std::string documentationURL;
    std::string npmPackage;
    // The user's own npm prefix the package is installed into (global
    // prefixes belong to root on most desktops); its bin folder is searched.
    std::filesystem::path installPrefix;
    // Folders put after the inherited PATH.
    std::vector<std::filesystem::path> searchPath;
    // Where the installed command is looked for first, in order.
    std::vector<std::filesystem::path> commandCandidates;

    static InstallationScriptParameters defaults(const std::filesystem::path& markerPath,
                                                 const AgentSearchLocations& locations = AgentSearchLocations::current());
};

// Stateless; thread-safe apart from the files it writes.
class LocalAgentInstallation {
public:
    LocalAgentInstallation() = delete;

    static constexpr const char* claudeCodeDocumentationURL = "https://docs.anthropic.com/en/docs/claude-code/setup";
    static constexpr const char* claudeCodeNpmPackage = "@anthropic-ai/claude-code";

    // Marker values written by the script (the failure ones carry a status).
    static constexpr const char* kReadyToCheck = "ready-to-check";
    static constexpr const char* kExecutableNotFound = "executable-not-found";

    // The contract for Claude Code ("安装并登录" and its documentation); nullopt for other kinds.
    static std::optional<AgentInstallationContract> contract(LocalAgentKind kind);

    // Writes "install-flows/install-<safe id>.sh" (0700) under `baseDirectory`
    // (absent: applicationSupportDirectory()) and deletes an old
    // "install-<safe id>.result". Throws LocalAgentError::unsupportedConfiguration
    // ("Ambrel暂不提供 <name> 的自动安装。") for kinds without a contract, writing
    // nothing; std::system_error when the folder or file cannot be written.
    static AgentInstallationLaunch writeInstallationScript(
        const LocalAgentConfiguration& configuration,
        const std::optional<std::filesystem::path>& baseDirectory = std::nullopt);

    // writeInstallationScript, then opens the script in the user's terminal.
    // When no terminal can be started the documentation is opened instead and
    // LocalAgentError::unavailable is thrown.
    static AgentInstallationLaunch startInstallation(
        const LocalAgentConfiguration& configuration, DesktopOpener& opener,
        const std::optional<std::filesystem::path>& baseDirectory = std::nullopt);

    // Where the running script leaves its shell's process id, beside its
    // marker ("install-<safe id>.pid"): the terminal's life, to follow.
    static std::filesystem::path processFilePath(const std::filesystem::path& completionMarker);

    // The data root (paths::dataRoot()); not created here.
    static std::filesystem::path applicationSupportDirectory();
    // The managed corvcli copy under the data root (looked up, never written here).
    static std::filesystem::path managedCorvcliPath();

    // The id with every character that is not a letter or number replaced by "-".
    static std::string safeIdentifier(const std::string& id);

    // `value` in single quotes, each inner single quote written as '"'"'.
    static std::string shellQuoted(const std::string& value);

    // The text of the Claude Code installation script.
    static std::string claudeCodeScript(const InstallationScriptParameters& parameters);
};

}  // namespace quenby

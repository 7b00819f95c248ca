#pragma once

// Connection checks and sign-in for agent programs: the status command of each
// kind and how its output reads, the live test's verdict, the sign-in script
// opened in the user's terminal and the sign-out command. Credentials are never
// handled here: only exit codes and output are read back.

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

#include "QuenbyCore/agents/AgentConnectionStatus.h"
#include "QuenbyCore/agents/LocalAgentConfiguration.h"
#include "QuenbyCore/agents/LocalAgentResponse.h"
#include "QuenbyCore/agents/ProcessRunner.h"
#include "QuenbyCore/platform/DesktopOpener.h"

namespace quenby {

// Stateless; every function is thread-safe.
class LocalAgentAuthentication {
public:
    LocalAgentAuthentication() = delete;

    // The text the live connection test asks the agent to echo back exactly.
    static constexpr const char* syntheticMarker = "QUENBY_AGENT_CONNECTION_OK";
    static constexpr double kStatusTimeoutLimit = 10;
    static constexpr double kLogoutTimeoutLimit = 30;

    // The status, sign-in and sign-out commands of `kind`.
    static AgentAuthenticationContract contract(LocalAgentKind kind);

    // Runs the kind's status command (at most 10 s) and reads it. Never throws:
    // a missing program is notInstalled, a failed run is classified.
    static AgentConnectionStatus inspect(const LocalAgentConfiguration& configuration, Timestamp now,
                                         std::stop_token stopToken = {});

    // What a finished status command means for `kind`.
    static AgentConnectionStatus interpretStatus(LocalAgentKind kind, const ProcessResult& result, Timestamp now);

    // The status a failure message stands for: expired (401, "unauthorized", ...),
    // permissionRequired (403, "forbidden", ...), signedOut ("not logged in", ...),
    // unreachable (network and time-out words), else failed with its first line.
    static AgentConnectionStatus classifyFailure(const std::string& message, Timestamp now);

    // ready when the trimmed reply is exactly syntheticMarker, else failed.
    static AgentConnectionStatus verified(const LocalAgentResponse& response, Timestamp now);

    // needsVerification becomes ready when the agent passed the live test before;
    // any other status is returned unchanged.
    static AgentConnectionStatus reconcileInspection(const AgentConnectionStatus& status,
                                                     const LocalAgentConfiguration& configuration);

    // True for the states that clear a remembered live-test pass.
    static bool invalidatesPersistedVerification(AgentConnectionState state);

    // The POSIX sh sign-in script for `option`. Throws
    // LocalAgentError::unsupportedConfiguration when the command has line breaks.
    static std::string makeLoginScript(const LocalAgentConfiguration& configuration, const AgentLoginOption& option);

    // Writes "login-<safe id>.sh" (0700) into `baseDirectory` (absent: "auth-flows"
    // in the data root, created 0700) and returns its path. Throws
    // LocalAgentError::unsupportedConfiguration for an unknown option (nothing
    // written) and std::system_error when the folder or file cannot be written.
    static std::filesystem::path writeLoginScript(
        const LocalAgentConfiguration& configuration, const std::string& optionID,
        const std::optional<std::filesystem::path>& baseDirectory = std::nullopt);

    // writeLoginScript, then runs it in a new terminal window through `opener`.
    // Throws as writeLoginScript, and LocalAgentError::unavailable when no
    // terminal could be started.
    static std::filesystem::path openLoginScript(
        const LocalAgentConfiguration& configuration, const std::string& optionID, DesktopOpener& opener,
        const std::optional<std::filesystem::path>& baseDirectory = std::nullopt);

    // Runs the kind's sign-out command (at most 30 s). Never throws.
    static AgentConnectionStatus logout(const LocalAgentConfiguration& configuration, Timestamp now,
                                        std::stop_token stopToken = {});

    // The first text that is not blank, trimmed; empty when none is.
    static std::string firstUseful(const std::string& first, const std::string& second);
    // The first non-blank line, trimmed, cut to 317 characters and "…" when longer than 320.
    static std::string singleLine(const std::string& text);
    // Whether the lower-cased `text` reports HTTP status `code` ("http 401",
    // "status code: 403", "status_code=401", ...).
    static bool containsHTTPStatus(int code, const std::string& text);
    // The reading of corvcli's JSON authentication status.
    static AgentConnectionStatus interpretCorvcliStatus(const std::string& standardOutput, Timestamp now);
};

}  // namespace quenby

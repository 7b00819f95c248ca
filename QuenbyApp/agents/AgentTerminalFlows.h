#pragma once

// The agent programs' own sign-in, installation and sign-out, as the
// application starts them: a script written by the agents library and run in
// the user's terminal, or the program's sign-out command. The application
// never sees a credential; it only watches the outcome from outside.

#include <stop_token>
#include <string>

#include "QuenbyCore/agents/AgentConnectionStatus.h"
#include "QuenbyCore/agents/LocalAgentConfiguration.h"
#include "QuenbyCore/agents/LocalAgentInstallation.h"
#include "QuenbyCore/foundation/Timestamp.h"
#include "QuenbyCore/platform/DesktopOpener.h"

namespace quenby::app {

class AgentTerminalFlows {
public:
    virtual ~AgentTerminalFlows() = default;
    // Writes the sign-in script for `optionID` and opens it in a new terminal
    // window. Throws LocalAgentError (unknown option, no terminal) or
    // std::system_error (the script cannot be written). Short file work only.
    virtual void openLogin(const LocalAgentConfiguration& configuration, const std::string& optionID) = 0;
    // Writes the installation script and opens it in a new terminal window;
    // answers where the script leaves its outcome. Throws as openLogin.
    virtual AgentInstallationLaunch openInstallation(const LocalAgentConfiguration& configuration) = 0;
    // Runs the program's sign-out command; never throws. Blocking: runs away
    // from the main thread. Thread-safe.
    virtual AgentConnectionStatus logout(const LocalAgentConfiguration& configuration, Timestamp now,
                                         std::stop_token stop) const = 0;
};

// The real scripts in the data root, opened through the desktop's terminal.
class SystemAgentTerminalFlows final : public AgentTerminalFlows {
public:
    explicit SystemAgentTerminalFlows(DesktopOpener& opener) : opener_(opener) {}
    void openLogin(const LocalAgentConfiguration& configuration, const std::string& optionID) override;
    AgentInstallationLaunch openInstallation(const LocalAgentConfiguration& configuration) override;
    AgentConnectionStatus logout(const LocalAgentConfiguration& configuration, Timestamp now,
                                 std::stop_token stop) const override;

private:
    DesktopOpener& opener_;
};

}  // namespace quenby::app

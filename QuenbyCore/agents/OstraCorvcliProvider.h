#pragma once

// The provider of Ostra agents: finds corvcli (waiting briefly while the tool
// replaces itself during an update) and hands each prompt to the MCP client.

#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "QuenbyCore/agents/AgentSearchLocations.h"
#include "QuenbyCore/agents/LocalAgentProvider.h"
#include "QuenbyCore/agents/ProcessRunner.h"
#include "QuenbyCore/foundation/Clock.h"

namespace quenby {

// How the Ostra provider waits for corvcli while it is briefly missing; tests
// replace the clock and the sleep.
struct OstraExecutableWaiting {
    double waitSeconds = 5.0;
    double pollSeconds = 0.2;
    const Clock* clock = &SystemClock::shared();
    // Sleeps `seconds` or until the stop request; null means a real sleep.
    std::function<void(double seconds, std::stop_token)> sleep;
    // The environment whose PATH is searched; absent means this process's.
    std::optional<ProcessEnvironment> environment;
};

class OstraCorvcliProvider final : public LocalAgentProvider {
public:
    static constexpr double kPromptTimeoutFloor = 360;
    static constexpr double kProbeTimeoutLimit = 10;

    using Waiting = OstraExecutableWaiting;

    explicit OstraCorvcliProvider(LocalAgentConfiguration configuration,
                                  AgentSearchLocations locations = AgentSearchLocations::current(),
                                  Waiting waiting = {});

    const LocalAgentConfiguration& configuration() const override { return configuration_; }

    // Runs "--json ostra chat --help" (at most 10 s): available when it exits 0
    // and mentions "--message". Never throws.
    LocalAgentProbeResult probe(std::stop_token stopToken = {}) const override;

    // The MCP exchange with a time-out of at least 360 s. One more attempt after
    // a new search when corvcli is missing or the launch found no file.
    // Throws LocalAgentError::unavailable("corvcli is temporarily unavailable,
    // possibly during a local CLI update.") when it stays missing, and the
    // MCP client's errors otherwise.
    LocalAgentResponse complete(const std::string& prompt, std::stop_token stopToken = {}) const override;

    // The configured path when executable, else the corvcli search, polled until
    // the wait has passed; nullopt when none appeared.
    std::optional<std::string> transientExecutable(std::stop_token stopToken = {}) const;

    // The time-out given to the MCP exchange.
    double promptTimeout() const;

private:
    LocalAgentConfiguration configuration_;
    AgentSearchLocations locations_;
    Waiting waiting_;
};

}  // namespace quenby

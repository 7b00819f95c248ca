#pragma once

// The agent programs as the application drives them: discovery, the cheap
// inspection and the live prompt of the connection test. The system toolkit
// runs the real programs; tests give the model fakes.

#include <stop_token>
#include <string>
#include <vector>

#include "QuenbyCore/agents/AgentConnectionStatus.h"
#include "QuenbyCore/agents/LocalAgentConfiguration.h"
#include "QuenbyCore/agents/LocalAgentResponse.h"
#include "QuenbyCore/foundation/Timestamp.h"

namespace quenby::app {

// Every function is thread-safe and may block (it runs away from the main thread).
class AgentToolkit {
public:
    virtual ~AgentToolkit() = default;
    // One configuration per discoverable agent kind, found through the process environment.
    virtual std::vector<LocalAgentConfiguration> discover() const = 0;
    // The installation and sign-in state of one agent; never throws. A stop
    // request ends the status command (the answer is then not meaningful).
    virtual AgentConnectionStatus inspect(const LocalAgentConfiguration& configuration, Timestamp now,
                                          std::stop_token stop) const = 0;
    // Makes the agent's provider and runs `prompt` through it. Throws the
    // provider's error (its what() is the description to classify); a stop
    // request ends the agent's process group and throws ProcessCancelled.
    virtual LocalAgentResponse complete(const LocalAgentConfiguration& configuration, const std::string& prompt,
                                        std::stop_token stop) const = 0;
};

// The real agent programs.
class SystemAgentToolkit final : public AgentToolkit {
public:
    std::vector<LocalAgentConfiguration> discover() const override;
    AgentConnectionStatus inspect(const LocalAgentConfiguration& configuration, Timestamp now,
                                  std::stop_token stop) const override;
    LocalAgentResponse complete(const LocalAgentConfiguration& configuration, const std::string& prompt,
                                std::stop_token stop) const override;
};

}  // namespace quenby::app

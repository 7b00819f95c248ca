#pragma once

// What an agent answers: a reply to a prompt, or the outcome of a probe.

#include <optional>
#include <string>

namespace quenby {

struct LocalAgentResponse {
    std::string text;
    double duration = 0;  // seconds the run took
    std::string providerID;
    std::optional<std::string> standardError;  // absent when the program wrote nothing there

    friend bool operator==(const LocalAgentResponse&, const LocalAgentResponse&) = default;
};

struct LocalAgentProbeResult {
    bool isAvailable = false;
    std::string message;

    friend bool operator==(const LocalAgentProbeResult&, const LocalAgentProbeResult&) = default;
};

}  // namespace quenby

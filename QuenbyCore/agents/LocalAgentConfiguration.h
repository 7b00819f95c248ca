#pragma once

// One configured agent program, as saved in "agent-bindings.json".

#include <optional>
#include <string>
#include <vector>

#include "QuenbyCore/agents/LocalAgentKind.h"
#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/Timestamp.h"

namespace quenby {

struct LocalAgentConfiguration {
    static constexpr double defaultTimeoutSeconds = 360;

    std::string id;
    LocalAgentKind kind = LocalAgentKind::customCLI;
    std::string displayName;
    std::string executablePath;  // empty when none was found
    LocalAgentTransport transport = LocalAgentTransport::standardInput;
    std::optional<std::string> model;
    std::vector<std::string> additionalArguments;
    double timeoutSeconds = defaultTimeoutSeconds;
    bool isAvailable = false;
    std::optional<std::string> availabilityNote;
    std::optional<Timestamp> lastVerifiedAt;

    // The same agent with the old 90 s and 120 s time-outs of the named kinds
    // raised to 360 s; custom agents and every other value stay as they are.
    LocalAgentConfiguration upgradingTimeout() const;

    friend bool operator==(const LocalAgentConfiguration&, const LocalAgentConfiguration&) = default;
};

void to_json(Json& j, const LocalAgentConfiguration& c);
// Every non-optional key is required; throws DecodingError.
void from_json(const Json& j, LocalAgentConfiguration& c);

}  // namespace quenby

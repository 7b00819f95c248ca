#pragma once

// The saved agent settings: the selected agent, every known agent, the
// content-sharing switch and the progress of automatic summaries.

#include <optional>
#include <string>
#include <vector>

#include "QuenbyCore/agents/LocalAgentConfiguration.h"
#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/Timestamp.h"

namespace quenby {

// Default-constructed, it is the initial settings used when no file exists.
struct AgentBindingSettings {
    std::optional<std::string> selectedAgentID;
    std::vector<LocalAgentConfiguration> agents;
    bool allowObservedContent = false;
    bool automaticSummariesEnabled = false;
    std::optional<Timestamp> lastAutomaticSummaryAt;
    std::optional<Timestamp> lastCompletedTenMinuteWindowEnd;
    std::optional<Timestamp> lastCompletedSixHourWindowEnd;

    // The first agent whose id equals selectedAgentID; nullopt when there is no
    // selection or it names no listed agent.
    std::optional<LocalAgentConfiguration> selectedAgent() const;

    friend bool operator==(const AgentBindingSettings&, const AgentBindingSettings&) = default;
};

void to_json(Json& j, const AgentBindingSettings& s);
// Every non-optional key is required; throws DecodingError.
void from_json(const Json& j, AgentBindingSettings& s);

}  // namespace quenby

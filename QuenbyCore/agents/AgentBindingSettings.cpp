#include "QuenbyCore/agents/AgentBindingSettings.h"

namespace quenby {

std::optional<LocalAgentConfiguration> AgentBindingSettings::selectedAgent() const {
    if (!selectedAgentID) return std::nullopt;
    for (const auto& agent : agents)
        if (agent.id == *selectedAgentID) return agent;
    return std::nullopt;
}

void to_json(Json& j, const AgentBindingSettings& s) {
    j = Json::object();
    json::putOptional(j, "selectedAgentID", s.selectedAgentID);
    json::put(j, "agents", s.agents);
    json::put(j, "allowObservedContent", s.allowObservedContent);
    json::put(j, "automaticSummariesEnabled", s.automaticSummariesEnabled);
    json::putOptional(j, "lastAutomaticSummaryAt", s.lastAutomaticSummaryAt);
    json::putOptional(j, "lastCompletedTenMinuteWindowEnd", s.lastCompletedTenMinuteWindowEnd);
    json::putOptional(j, "lastCompletedSixHourWindowEnd", s.lastCompletedSixHourWindowEnd);
}

void from_json(const Json& j, AgentBindingSettings& s) {
    json::requireObject(j, "AgentBindingSettings");
    s.selectedAgentID = json::optional<std::string>(j, "selectedAgentID");
    s.agents = json::require<std::vector<LocalAgentConfiguration>>(j, "agents");
    s.allowObservedContent = json::require<bool>(j, "allowObservedContent");
    s.automaticSummariesEnabled = json::require<bool>(j, "automaticSummariesEnabled");
    s.lastAutomaticSummaryAt = json::optional<Timestamp>(j, "lastAutomaticSummaryAt");
    s.lastCompletedTenMinuteWindowEnd = json::optional<Timestamp>(j, "lastCompletedTenMinuteWindowEnd");
    s.lastCompletedSixHourWindowEnd = json::optional<Timestamp>(j, "lastCompletedSixHourWindowEnd");
}

}  // namespace quenby

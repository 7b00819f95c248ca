#include "QuenbyCore/agents/LocalAgentConfiguration.h"

namespace quenby {

LocalAgentConfiguration LocalAgentConfiguration::upgradingTimeout() const {
    LocalAgentConfiguration copy = *this;
    if (kind != LocalAgentKind::customCLI && (timeoutSeconds == 90 || timeoutSeconds == 120))
        copy.timeoutSeconds = defaultTimeoutSeconds;
    return copy;
}

void to_json(Json& j, const LocalAgentConfiguration& c) {
    j = Json::object();
    json::put(j, "id", c.id);
    j["kind"] = rawValue(c.kind);
    json::put(j, "displayName", c.displayName);
    json::put(j, "executablePath", c.executablePath);
    j["transport"] = rawValue(c.transport);
    json::putOptional(j, "model", c.model);
    json::put(j, "additionalArguments", c.additionalArguments);
    json::put(j, "timeoutSeconds", c.timeoutSeconds);
    json::put(j, "isAvailable", c.isAvailable);
    json::putOptional(j, "availabilityNote", c.availabilityNote);
    json::putOptional(j, "lastVerifiedAt", c.lastVerifiedAt);
}

void from_json(const Json& j, LocalAgentConfiguration& c) {
    json::requireObject(j, "LocalAgentConfiguration");
    c.id = json::require<std::string>(j, "id");
    c.kind = json::require<LocalAgentKind>(j, "kind");
    c.displayName = json::require<std::string>(j, "displayName");
    c.executablePath = json::require<std::string>(j, "executablePath");
    c.transport = json::require<LocalAgentTransport>(j, "transport");
    c.model = json::optional<std::string>(j, "model");
    c.additionalArguments = json::require<std::vector<std::string>>(j, "additionalArguments");
    c.timeoutSeconds = json::require<double>(j, "timeoutSeconds");
    c.isAvailable = json::require<bool>(j, "isAvailable");
    c.availabilityNote = json::optional<std::string>(j, "availabilityNote");
    c.lastVerifiedAt = json::optional<Timestamp>(j, "lastVerifiedAt");
}

}  // namespace quenby

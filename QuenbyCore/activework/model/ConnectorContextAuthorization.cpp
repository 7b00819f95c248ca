#include "QuenbyCore/activework/model/ConnectorContextAuthorization.h"

namespace quenby {

void to_json(Json& j, const ConnectorContextAuthorization& v) {
    j = Json::object();
    json::put(j, "revision", v.revision);
    json::put(j, "accountID", v.accountID);
    json::put(j, "agentID", v.agentID);
    json::put(j, "rootPath", v.rootPath);
    json::put(j, "contentDigest", v.contentDigest);
    json::put(j, "expiresAt", v.expiresAt);
}

void from_json(const Json& j, ConnectorContextAuthorization& v) {
    v.revision = json::require<Uuid>(j, "revision");
    v.accountID = json::require<std::string>(j, "accountID");
    v.agentID = json::require<std::string>(j, "agentID");
    v.rootPath = json::require<std::string>(j, "rootPath");
    v.contentDigest = json::require<std::string>(j, "contentDigest");
    v.expiresAt = json::require<StoredDate>(j, "expiresAt");
}

}  // namespace quenby

#pragma once

// Ties prompt content to the connector state it was built from: the state's
// revision and account, the agent, the connector folder, a digest of the
// records and an expiry. Only the record lives here, so that suggestions can
// carry it; checking that it is still current belongs to the connector.

#include <string>

#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/StoredDate.h"
#include "QuenbyCore/foundation/Uuid.h"

namespace quenby {

struct ConnectorContextAuthorization {
    Uuid revision;
    std::string accountID;
    std::string agentID;
    std::string rootPath;
    std::string contentDigest;
    StoredDate expiresAt;

    friend bool operator==(const ConnectorContextAuthorization&, const ConnectorContextAuthorization&) = default;
};

// All six keys required. Throws DecodingError.
void to_json(Json& j, const ConnectorContextAuthorization& v);
void from_json(const Json& j, ConnectorContextAuthorization& v);

}  // namespace quenby

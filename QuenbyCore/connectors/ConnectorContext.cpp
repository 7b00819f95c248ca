#include "QuenbyCore/connectors/ConnectorContext.h"

#include "QuenbyCore/agents/ModelRequest.h"

namespace quenby {

ConnectorContext ConnectorContext::load(const ConnectorStore& store, const std::string&, Timestamp) {
    store.load();
    return {};
}

bool isCurrent(const ConnectorContextAuthorization&, Timestamp) { return false; }

std::string connectorRecordsDigest(const std::vector<ConnectorRecord>& records) {
    return ModelRequest::fingerprint(records);
}

}  // namespace quenby

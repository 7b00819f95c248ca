#pragma once

// The read-only appendix of suite events and tasks for one agent's prompt, and
// the authorisation that binds whatever is derived from that prompt to the
// connector state it was built from.

#include <filesystem>
#include <functional>
#include <string>

#include "QuenbyCore/activework/model/ConnectorContextAuthorization.h"
#include "QuenbyCore/connectors/ConnectorStore.h"
#include "QuenbyCore/foundation/Timestamp.h"

namespace quenby {

struct ConnectorContext {
    std::string appendix;
    std::optional<ConnectorContextAuthorization> authorization;

    static const ConnectorContext& empty() {
        static const ConnectorContext none;
        return none;
    }
    bool isEmpty() const { return appendix.empty(); }

    // The appendix for `agentID` at `now`, or the empty context when the state
    // offers nothing to it. Throws the store's errors; never writes.
    static ConnectorContext load(const ConnectorStore& store, const std::string& agentID, Timestamp now);
};

// True while nothing the appendix rested on has changed: the revision, account,
// agent, the absence of failures, the snapshot's age and its records. Re-reads
// the state file under the connector lock; any failure is false.
bool isCurrent(const ConnectorContextAuthorization& authorization, Timestamp now);

// The delivery gate of cards for the connector folder `folder`: an
// authorisation naming any other folder is refused without reading a file
// (stored paths stay in their folder); otherwise isCurrent.
std::function<bool(const ConnectorContextAuthorization&, Timestamp)> connectorDeliveryGate(
    std::filesystem::path folder);

// The digest of a snapshot's records as stored: SHA-256 of their compact
// shared encoding.
std::string connectorRecordsDigest(const std::vector<ConnectorRecord>& records);

}  // namespace quenby

#pragma once

// The read-only appendix of suite events and tasks for one agent's prompt, and
// the authorisation that binds whatever is derived from that prompt to the
// connector state it was built from.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "QuenbyCore/activework/model/ConnectorContextAuthorization.h"
#include "QuenbyCore/connectors/ConnectorPublishedState.h"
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

// The same test against a state already at hand and the digest of its
// snapshot's records. Pure; never reads a file.
bool isCurrent(const ConnectorContextAuthorization& authorization, const ConnectorState& state,
               const std::string& recordsDigest, Timestamp now);

// The delivery gate of cards, answered from the state the connector's writer
// last published for its folder, without reading a file (the panel asks on
// the main thread): an authorisation naming any other folder, or asked while
// nothing is published, is refused; otherwise isCurrent.
std::function<bool(const ConnectorContextAuthorization&, Timestamp)> connectorDeliveryGate(
    std::shared_ptr<const ConnectorPublishedState> published);

// The digest of a snapshot's records as stored: SHA-256 of their compact
// shared encoding.
std::string connectorRecordsDigest(const std::vector<ConnectorRecord>& records);

}  // namespace quenby

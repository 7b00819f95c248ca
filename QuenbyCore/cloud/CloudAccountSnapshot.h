#pragma once

// What the interface and the readiness gates see of the cloud account: built
// afresh for each request from the settings, the session, the last
// capabilities and account record, and never stored.

#include <cstdint>
#include <optional>
#include <string>

#include "QuenbyCore/agents/CloudServices.h"
#include "QuenbyCore/cloud/CloudReplyRecords.h"
#include "QuenbyCore/foundation/Timestamp.h"

namespace quenby {

struct CloudAccountSnapshot {
    ModelExecutionMode mode = ModelExecutionMode::local;
    std::optional<std::string> endpoint;
    bool isSignedIn = false;
    std::optional<std::string> accountLabel;
    std::optional<std::string> destinationID;  // cloudDestinationID of the session, absent when signed out
    std::optional<CloudCapabilities> capabilities;
    bool isAuthorized = false;  // the consent is current
    int64_t availableUnits = 0;
    std::optional<Timestamp> verifiedAt;
    std::optional<int64_t> pendingRequestCount;  // absent when the journal could not be read
    // The journal's key is lost or damaged while sealed files remain: they can
    // no longer be read, and the user may move them aside to start afresh.
    bool journalNeedsReset = false;

    // Before anything is known: local mode, nothing signed in or granted.
    static const CloudAccountSnapshot& empty();

    // Signed in, authorised, verified, with units, and the service dispatching
    // with a worker. Mode and endpoint do not take part.
    bool isReady() const;

    // The one-line status: what is missing first, in the order the user has to
    // set things up, or "云服务已就绪".
    std::string readinessDescription() const;

    friend bool operator==(const CloudAccountSnapshot&, const CloudAccountSnapshot&) = default;
};

}  // namespace quenby

#pragma once

// What the agent layer needs of the cloud side: the account service's settings,
// account refresh, binding and acknowledgement, the model job it runs, and the
// plain values passed between them. The cloud subsystems implement the service.

#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "QuenbyCore/agents/CloudAuthorizationGuard.h"
#include "QuenbyCore/agents/CloudServiceError.h"
#include "QuenbyCore/foundation/Json.h"

namespace quenby {

struct ModelRequest;
struct ModelExecutionResult;

// Who answers model requests: the selected local agent or the cloud service.
enum class ModelExecutionMode { local, cloud };

QUENBY_JSON_ENUM(ModelExecutionMode, {{ModelExecutionMode::local, "local"}, {ModelExecutionMode::cloud, "cloud"}})

// Who receives the content sent under an account and device:
// "ambrel-cloud:" + user + ":" + device, the identifiers in upper case whatever
// case they arrived in.
std::string cloudDestinationID(std::string_view userId, std::string_view deviceId);

// The current account's binding; its authorisation carries the guard's
// generation and identity at the moment it was taken, and no result key.
struct CloudBinding {
    std::string userId;
    std::string deviceId;
    std::string workspaceId;
    std::string consent;
    ModelCommitAuthorization authorization;
    int64_t maximumPromptBytes = 0;

    // cloudDestinationID of the binding's account and device.
    std::string destinationID() const { return cloudDestinationID(userId, deviceId); }

    friend bool operator==(const CloudBinding&, const CloudBinding&) = default;
};

// What acknowledging one cloud result needs.
struct CloudResultTicket {
    std::string key;
    std::string jobId;
    CloudBinding binding;

    friend bool operator==(const CloudResultTicket&, const CloudResultTicket&) = default;
};

// The cloud account service, one per data root. Implementations run their
// operations one at a time; every function is thread-safe.
class CloudModelAccount {
public:
    virtual ~CloudModelAccount() = default;

    // The guard created with the service; never null.
    virtual std::shared_ptr<CloudAuthorizationGuard> authorizationGuard() const = 0;

    // Loads the settings once per service (later calls do nothing once it has
    // succeeded). Throws the read, decoding, validation or save error.
    virtual void loadSettings() = 0;

    // The execution mode of the loaded settings.
    virtual ModelExecutionMode executionMode() const = 0;

    // Brings the account state up to date with the cloud service and updates
    // the guard. Throws CloudServiceError (or a transport error).
    virtual void refreshAccount(std::stop_token stopToken) = 0;

    // The current account's binding. Requires cloud mode, consent, credentials
    // and usable capabilities; with `requireVerified` an unverified service
    // throws service("MODEL_NOT_VERIFIED"); a stale guard throws authorizationChanged.
    virtual CloudBinding binding(bool requireVerified) = 0;

    // Runs `request` as a cloud model job under `binding`. The result carries a
    // ModelCommitAuthorization with a result key, this service and a ticket.
    // Throws CloudServiceError (or a transport error).
    virtual ModelExecutionResult submitModelJob(const ModelRequest& request, const CloudBinding& binding,
                                                std::stop_token stopToken) = 0;

    // Cancels the journal record of `request`; never throws.
    virtual void cancelModelJob(const ModelRequest& request) noexcept = 0;

    // Reports to the cloud service whether the result of `ticket` was applied; never throws.
    virtual void acknowledge(const CloudResultTicket& ticket, bool applied) noexcept = 0;
};

}  // namespace quenby

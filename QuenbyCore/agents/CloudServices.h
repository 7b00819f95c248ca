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

// The cloud account service, one per data root, as the model router and the
// model's users see it. Every function is thread-safe and blocking.
class CloudModelAccount {
public:
    virtual ~CloudModelAccount() = default;

    // Whether model requests run in the cloud; loads the settings when needed.
    // Throws the settings' read, decoding, validation or save error.
    virtual bool isCloudSelected() = 0;

    // Brings the account state up to date with the cloud service and updates
    // the guard. Throws CloudServiceError (or a transport error).
    virtual void refreshAccount(std::stop_token stop = {}) = 0;

    // The current account's binding. Requires cloud mode, consent, credentials
    // and usable capabilities; with `requireVerified` an unverified service
    // throws service("MODEL_NOT_VERIFIED"); a stale guard throws authorizationChanged.
    virtual CloudBinding binding(bool requireVerified) = 0;

    // Runs `request` as a cloud model job under `binding`. The result carries a
    // ModelCommitAuthorization with a result key, this service and a ticket.
    // Throws CloudServiceError, or CancellationError once `stop` was triggered.
    virtual ModelExecutionResult complete(const ModelRequest& request, const CloudBinding& binding,
                                          std::stop_token stop = {}) = 0;

    // Asks the service to cancel the job of `request`; never throws.
    virtual void cancel(const ModelRequest& request, const CloudBinding& binding) noexcept = 0;

    // Reports to the cloud service whether the result of `ticket` was applied; never throws.
    virtual void acknowledge(const CloudResultTicket& ticket, bool applied) noexcept = 0;
};

}  // namespace quenby

#pragma once

// What a model call returns: the agent's response and, for a cloud answer, the
// authorisation to apply it, the service that produced it and its ticket.

#include <memory>
#include <optional>

#include "QuenbyCore/agents/CloudAuthorizationGuard.h"
#include "QuenbyCore/agents/CloudServices.h"
#include "QuenbyCore/agents/LocalAgentResponse.h"

namespace quenby {

struct ModelExecutionResult {
    LocalAgentResponse response;
    std::optional<ModelCommitAuthorization> authorization;
    std::shared_ptr<CloudModelAccount> cloud;
    std::optional<CloudResultTicket> ticket;

    // A local result: only the response.
    static ModelExecutionResult local(LocalAgentResponse response);

    bool isCloud() const { return cloud != nullptr; }

    // With a cloud service and a ticket, reports to the service whether the
    // result was applied; otherwise does nothing. Never throws.
    void acknowledge(bool applied) const noexcept;
};

}  // namespace quenby

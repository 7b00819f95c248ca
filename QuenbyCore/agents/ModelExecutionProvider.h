#pragma once

// The one shape of every model call: a provider that completes a ModelRequest,
// either the selected local agent or the cloud service.

#include <stop_token>
#include <string>

#include "QuenbyCore/agents/ModelExecutionResult.h"
#include "QuenbyCore/agents/ModelRequest.h"

namespace quenby {

// Implementations are thread-safe.
class ModelExecutionProvider {
public:
    virtual ~ModelExecutionProvider() = default;

    // Where the request goes: the local agent's id, or the cloud destination.
    virtual std::string destinationID() const = 0;

    // Runs the request (blocking). Throws the provider's error.
    virtual ModelExecutionResult complete(const ModelRequest& request, std::stop_token stopToken = {}) = 0;

    // Abandons the request's record, if the provider keeps one. Never throws.
    virtual void cancel(const ModelRequest&) noexcept {}
};

}  // namespace quenby

#pragma once

// A local agent provider seen as a model execution provider: only the prompt of
// the request is used, and the result is a local one.

#include <memory>

#include "QuenbyCore/agents/LocalAgentProvider.h"
#include "QuenbyCore/agents/ModelExecutionProvider.h"

namespace quenby {

class CLIModelProviderAdapter final : public ModelExecutionProvider {
public:
    // `provider` must not be null.
    explicit CLIModelProviderAdapter(std::shared_ptr<const LocalAgentProvider> provider);

    const std::shared_ptr<const LocalAgentProvider>& provider() const { return provider_; }

    // The provider configuration's id.
    std::string destinationID() const override;

    // The provider's answer to the request's prompt as a local result; its errors pass through.
    ModelExecutionResult complete(const ModelRequest& request, std::stop_token stopToken = {}) override;

private:
    std::shared_ptr<const LocalAgentProvider> provider_;
};

}  // namespace quenby

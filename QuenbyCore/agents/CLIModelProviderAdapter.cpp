#include "QuenbyCore/agents/CLIModelProviderAdapter.h"

#include <stdexcept>
#include <utility>

namespace quenby {

CLIModelProviderAdapter::CLIModelProviderAdapter(std::shared_ptr<const LocalAgentProvider> provider)
    : provider_(std::move(provider)) {
    if (!provider_) throw std::invalid_argument("CLIModelProviderAdapter needs a provider");
}

std::string CLIModelProviderAdapter::destinationID() const { return provider_->configuration().id; }

ModelExecutionResult CLIModelProviderAdapter::complete(const ModelRequest& request, std::stop_token stopToken) {
    return ModelExecutionResult::local(provider_->complete(request.prompt, stopToken));
}

}  // namespace quenby

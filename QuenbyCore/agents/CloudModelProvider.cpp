#include "QuenbyCore/agents/CloudModelProvider.h"

#include <stdexcept>
#include <utility>

namespace quenby {

CloudModelProvider::CloudModelProvider(std::shared_ptr<CloudModelAccount> service, CloudBinding binding)
    : service_(std::move(service)), binding_(std::move(binding)) {
    if (!service_) throw std::invalid_argument("CloudModelProvider needs a service");
}

ModelExecutionResult CloudModelProvider::complete(const ModelRequest& request, std::stop_token stopToken) {
    return service_->complete(request, binding_, stopToken);
}

void CloudModelProvider::cancel(const ModelRequest& request) noexcept { service_->cancel(request, binding_); }

}  // namespace quenby

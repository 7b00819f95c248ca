#pragma once

// The cloud service as a model execution provider: requests run as cloud model
// jobs of the account service under one binding.

#include <memory>

#include "QuenbyCore/agents/CloudServices.h"
#include "QuenbyCore/agents/ModelExecutionProvider.h"

namespace quenby {

class CloudModelProvider final : public ModelExecutionProvider {
public:
    // Who answered, in the replies of cloud model jobs.
    static constexpr const char* kProviderLabel = "ambrel-cloud";

    // `service` must not be null.
    CloudModelProvider(std::shared_ptr<CloudModelAccount> service, CloudBinding binding);

    const std::shared_ptr<CloudModelAccount>& service() const { return service_; }
    const CloudBinding& binding() const { return binding_; }

    // The binding's account and device: who receives the content.
    std::string destinationID() const override { return binding_.destinationID(); }
    // The service's model job; its errors pass through.
    ModelExecutionResult complete(const ModelRequest& request, std::stop_token stopToken = {}) override;
    // Asks the service to cancel the request's job.
    void cancel(const ModelRequest& request) noexcept override;

private:
    std::shared_ptr<CloudModelAccount> service_;
    CloudBinding binding_;
};

}  // namespace quenby

#pragma once

// The cloud service as a model execution provider: requests run as cloud model
// jobs of the account service under one binding.

#include <memory>

#include "QuenbyCore/agents/CloudServices.h"
#include "QuenbyCore/agents/ModelExecutionProvider.h"

namespace quenby {

class CloudModelProvider final : public ModelExecutionProvider {
public:
    static constexpr const char* kDestinationID = "ambrel-cloud";

    // `service` must not be null.
    CloudModelProvider(std::shared_ptr<CloudModelAccount> service, CloudBinding binding);

    const std::shared_ptr<CloudModelAccount>& service() const { return service_; }
    const CloudBinding& binding() const { return binding_; }

    std::string destinationID() const override { return kDestinationID; }
    // The service's model job; its errors pass through.
    ModelExecutionResult complete(const ModelRequest& request, std::stop_token stopToken = {}) override;
    // Cancels the request's journal record.
    void cancel(const ModelRequest& request) noexcept override;

private:
    std::shared_ptr<CloudModelAccount> service_;
    CloudBinding binding_;
};

}  // namespace quenby

#pragma once

// The cloud account service of a product without a cloud account: model work
// always runs on the selected local agent. Every call that needs cloud mode
// throws CloudServiceError::service(kCloudModeRequired).

#include <memory>

#include "QuenbyCore/agents/CloudServices.h"

namespace quenby::app {

// Thread-safe: it holds no state but its guard, which is thread-safe.
class LocalCloudModelAccount final : public CloudModelAccount {
public:
    static constexpr const char* kCloudModeRequired = "CLOUD_MODE_REQUIRED";

    std::shared_ptr<CloudAuthorizationGuard> authorizationGuard() const override { return guard_; }
    // Nothing to load: the mode is always local.
    void loadSettings() override {}
    ModelExecutionMode executionMode() const override { return ModelExecutionMode::local; }
    // Throws CloudServiceError::service(kCloudModeRequired).
    void refreshAccount(std::stop_token stopToken) override;
    // Throws CloudServiceError::service(kCloudModeRequired).
    CloudBinding binding(bool requireVerified) override;
    // Throws CloudServiceError::service(kCloudModeRequired).
    ModelExecutionResult submitModelJob(const ModelRequest& request, const CloudBinding& binding,
                                        std::stop_token stopToken) override;
    void cancelModelJob(const ModelRequest&) noexcept override {}
    void acknowledge(const CloudResultTicket&, bool) noexcept override {}

private:
    const std::shared_ptr<CloudAuthorizationGuard> guard_ = std::make_shared<CloudAuthorizationGuard>();
};

}  // namespace quenby::app

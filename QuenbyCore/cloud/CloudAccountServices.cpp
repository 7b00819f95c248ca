#include "QuenbyCore/cloud/CloudAccountServices.h"

#include <cstdlib>
#include <vector>

namespace quenby {

CloudAccountServices& CloudAccountServices::shared() {
    static CloudAccountServices registry;
    return registry;
}

void CloudAccountServices::configure(CloudEnvironment environment, std::optional<std::string> installationBaseURL,
                                     CloudAccountSupport support) {
    std::lock_guard lock(lock_);
    environment_ = std::move(environment);
    installationBaseURL_ = std::move(installationBaseURL);
    support_ = std::move(support);
}

std::shared_ptr<CloudAccountService> CloudAccountServices::service(const std::filesystem::path& root) {
    const std::string key = CloudAccountService::standardizedPath(root);
    std::lock_guard lock(lock_);
    auto& entry = services_[key];
    if (!entry) entry = std::make_shared<CloudAccountService>(root, environment_, installationBaseURL_, support_);
    return entry;
}

void CloudAccountServices::stopBackgroundWork() {
    std::vector<std::shared_ptr<CloudAccountService>> services;
    {
        std::lock_guard lock(lock_);
        for (const auto& [root, service] : services_) services.push_back(service);
    }
    // Joined outside the registry's lock: a job may ask for a service.
    for (const auto& service : services) service->stopBackgroundWork();
}

CloudEnvironment CloudAccountServices::processEnvironment() {
    // Only the two names the service reads: the rest of the environment may
    // hold other programs' secrets and has no business in the registry.
    CloudEnvironment environment;
    for (const char* name : {"AMBREL_CLOUD_URL", "AMBREL_ALLOW_LOCAL_CLOUD"}) {
        if (const char* value = std::getenv(name)) environment.emplace(name, value);
    }
    return environment;
}

}  // namespace quenby

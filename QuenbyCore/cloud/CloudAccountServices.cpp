#include "QuenbyCore/cloud/CloudAccountServices.h"

extern char** environ;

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

CloudEnvironment CloudAccountServices::processEnvironment() {
    CloudEnvironment environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text(*entry);
        const auto equals = text.find('=');
        if (equals == std::string::npos) continue;
        // The first value of a name wins, as getenv reads it.
        environment.emplace(text.substr(0, equals), text.substr(equals + 1));
    }
    return environment;
}

}  // namespace quenby

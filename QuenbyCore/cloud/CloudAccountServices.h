#pragma once

// The process's cloud account services, one per data root: roots that
// standardize to the same path share one service, which lives as long as the
// registry. The program gives the registry its environment, the installation's
// base address and the keychain once, before the first service is asked for.

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "QuenbyCore/cloud/CloudAccountService.h"

namespace quenby {

class CloudAccountServices {
public:
    CloudAccountServices() = default;
    CloudAccountServices(const CloudAccountServices&) = delete;
    CloudAccountServices& operator=(const CloudAccountServices&) = delete;

    static CloudAccountServices& shared();

    // What the services built from now on are given. Until it is called they
    // get an empty environment, no base address and no keychain (local only).
    void configure(CloudEnvironment environment, std::optional<std::string> installationBaseURL,
                   CloudAccountSupport support);

    // The service of `root`, built on first request (building does no input
    // or output). Thread-safe.
    std::shared_ptr<CloudAccountService> service(const std::filesystem::path& root);

    // Stops every service's background requests and waits for them.
    void stopBackgroundWork();

    // This process's environment.
    static CloudEnvironment processEnvironment();

private:
    std::mutex lock_;
    CloudEnvironment environment_;
    std::optional<std::string> installationBaseURL_;
    CloudAccountSupport support_;
    std::map<std::string, std::shared_ptr<CloudAccountService>> services_;
};

}  // namespace quenby

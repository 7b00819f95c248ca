#include "QuenbyApp/shell/LocalCloudAccountService.h"

#include "QuenbyCore/agents/ModelExecutionResult.h"

namespace quenby::app {

void LocalCloudAccountService::refreshAccount(std::stop_token) {
    throw CloudServiceError::service(kCloudModeRequired);
}

CloudBinding LocalCloudAccountService::binding(bool) { throw CloudServiceError::service(kCloudModeRequired); }

ModelExecutionResult LocalCloudAccountService::submitModelJob(const ModelRequest&, const CloudBinding&,
                                                              std::stop_token) {
    throw CloudServiceError::service(kCloudModeRequired);
}

}  // namespace quenby::app

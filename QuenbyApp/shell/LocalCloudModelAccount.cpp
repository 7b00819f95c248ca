#include "QuenbyApp/shell/LocalCloudModelAccount.h"

#include "QuenbyCore/agents/ModelExecutionResult.h"

namespace quenby::app {

void LocalCloudModelAccount::refreshAccount(std::stop_token) {
    throw CloudServiceError::service(kCloudModeRequired);
}

CloudBinding LocalCloudModelAccount::binding(bool) { throw CloudServiceError::service(kCloudModeRequired); }

ModelExecutionResult LocalCloudModelAccount::submitModelJob(const ModelRequest&, const CloudBinding&,
                                                              std::stop_token) {
    throw CloudServiceError::service(kCloudModeRequired);
}

}  // namespace quenby::app

#include "QuenbyCore/agents/CloudServiceError.h"

#include <utility>

namespace quenby {

CloudServiceError::CloudServiceError(Case c, const std::string& description, std::string code)
    : std::runtime_error(description), case_(c), code_(std::move(code)) {}

CloudServiceError CloudServiceError::authorizationChanged() {
    return CloudServiceError(Case::authorizationChanged, "账号、内容授权或调用方式已变化，旧结果没有写入本地。", {});
}

CloudServiceError CloudServiceError::alreadyApplied() {
    return CloudServiceError(Case::alreadyApplied, "相同来源的结果已经处理，未再次调用或扣费。", {});
}

CloudServiceError CloudServiceError::service(std::string code) {
    std::string description = code;
    return CloudServiceError(Case::service, description, std::move(code));
}

}  // namespace quenby

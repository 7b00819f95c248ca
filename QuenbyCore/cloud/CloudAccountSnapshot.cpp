#include "QuenbyCore/cloud/CloudAccountSnapshot.h"

namespace quenby {

namespace {

bool serviceRunning(const CloudCapabilities& capabilities) {
    return capabilities.dispatchEnabled && capabilities.workerAvailable;
}

}  // namespace

const CloudAccountSnapshot& CloudAccountSnapshot::empty() {
    static const CloudAccountSnapshot snapshot;
    return snapshot;
}

bool CloudAccountSnapshot::isReady() const {
    return isSignedIn && isAuthorized && verifiedAt.has_value() && availableUnits > 0 && capabilities &&
           serviceRunning(*capabilities);
}

std::string CloudAccountSnapshot::readinessDescription() const {
    if (!endpoint) return "云服务尚未配置";
    if (!isSignedIn) return "等待账号登录";
    if (!capabilities) return "云服务状态待确认";
    if (!isAuthorized) return "等待云端内容授权";
    if (!serviceRunning(*capabilities)) return "云服务暂时不可用";
    if (availableUnits < 1) return "权益到期或额度不足";
    if (!verifiedAt) return "等待模型连接验证";
    return "云服务已就绪";
}

}  // namespace quenby

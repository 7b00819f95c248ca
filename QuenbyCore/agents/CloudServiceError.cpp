#include "QuenbyCore/agents/CloudServiceError.h"

#include <array>
#include <initializer_list>
#include <string_view>
#include <utility>

namespace quenby {

namespace {

struct ServiceMessage {
    std::initializer_list<std::string_view> codes;
    const char* message;
};

// Rows are matched in order, by the whole code, case-sensitively.
const std::array<ServiceMessage, 21>& serviceMessages() {
    static const std::array<ServiceMessage, 21> rows = {{
        {{"QUOTA_EXHAUSTED", "ENTITLEMENT_REQUIRED"}, "云端额度不足或权益已到期；本地记录和已有内容保留。"},
        {{"MODEL_SERVICE_PAUSED", "DAILY_BUDGET_EXHAUSTED", "MODEL_CAPACITY_UNAVAILABLE"},
         "云端计算暂时暂停，已有内容可继续查看。"},
        {{"QUEUE_TIMEOUT"}, "云端任务等待超时，未发起模型计算；本地资料保留。"},
        {{"DEVICE_LIMIT_REACHED"}, "登录设备已达上限，请先移除不再使用的设备。"},
        {{"CONSENT_VERSION_MISMATCH", "CONSENT_REQUIRED"}, "云端内容授权需要重新确认。"},
        {{"PROVIDER_RATE_LIMITED", "RATE_LIMITED", "MODEL_FAILURE_COOLDOWN"}, "云端请求暂受限，请稍后恢复原任务。"},
        {{"PROMPT_TOO_LARGE"}, "本次内容超过云端输入上限，已保留原始资料，没有静默裁剪。"},
        {{"INVALID_CODE", "CHALLENGE_UNAVAILABLE", "CHALLENGE_LOCKED"}, "验证码无效或已失效，请重新获取。"},
        {{"DEVELOPMENT_ONLY"}, "此开发服务不能在正式环境中使用。"},
        {{"INVALID_PHONE"}, "请输入有效的中国大陆手机号。"},
        {{"REAUTH_REQUIRED"}, "请先用当前绑定号码完成安全验证，再执行此操作。"},
        {{"PHONE_ALREADY_REGISTERED"}, "新号码已经绑定其他账号，请核对后重试。"},
        {{"PHONE_CHANGE_BUSY"}, "号码正在处理其他登录，请稍后重新验证。"},
        {{"PURCHASE_NOT_READY", "PAYMENT_UNAVAILABLE"}, "购买服务暂未开放，已有权益仍按原规则使用。"},
        {{"INVITATIONS_DISABLED"}, "邀请码兑换暂未开放，已有权益按原规则使用。"},
        {{"INVITATION_UNAVAILABLE"}, "邀请码无效、已过期、已停用或名额已用完，请核对后联系发放人。"},
        {{"PURCHASE_REVIEW_CHANGED", "PLAN_CHANGED"}, "套餐或购买说明已更新，请刷新后重新核对。"},
        {{"PENDING_ORDER_EXISTS", "PENDING_ORDER_LIMIT"}, "已有待确认订单，请先查看原订单状态。"},
        {{"ORDER_MISMATCH"}, "订单金额或套餐与确认内容不一致，已停止展示付款入口。"},
        {{"DELETE_CONFIRMATION_REQUIRED"}, "请输入“注销”确认操作。"},
        {{"ACCOUNT_DELETION_UNCONFIRMED"}, "注销结果尚未确认，请先刷新账号状态；没有自动重复提交。"},
    }};
    return rows;
}

}  // namespace

CloudServiceError::CloudServiceError(Case c, const std::string& description)
    : std::runtime_error(description), case_(c) {}

std::string CloudServiceError::serviceMessage(const std::string& code) {
    for (const ServiceMessage& row : serviceMessages()) {
        for (std::string_view candidate : row.codes) {
            if (candidate == code) return row.message;
        }
    }
    return "云端服务暂不可用（" + code + "），本地资料保留。";
}

CloudServiceError CloudServiceError::invalidModelOutput(CloudRepairContext repair) {
    CloudServiceError error(Case::invalidModelOutput, "模型输出没有通过结构校验，用户预留已按服务端规则处理。");
    error.repair_ = std::move(repair);
    return error;
}

CloudServiceError CloudServiceError::service(std::string code) {
    CloudServiceError error(Case::service, serviceMessage(code));
    error.code_ = std::move(code);
    return error;
}

CloudServiceError CloudServiceError::keychain(int32_t status) {
    CloudServiceError error(Case::keychain, "系统钥匙串暂不可用，请解锁后重试；没有把会话写入普通配置文件。");
    error.keychainStatus_ = status;
    return error;
}

CloudServiceError CloudServiceError::notConfigured() {
    return {Case::notConfigured, "云服务地址尚未配置，可以继续使用本地 Agent。"};
}

CloudServiceError CloudServiceError::insecureEndpoint() {
    return {Case::insecureEndpoint, "云服务需要 HTTPS；只有明确的本地开发环境可使用回环 HTTP。"};
}

CloudServiceError CloudServiceError::signedOut() {
    return {Case::signedOut, "请先登录Ambrel账号。"};
}

CloudServiceError CloudServiceError::consentRequired() {
    return {Case::consentRequired, "请先核对处理范围并明确授权云端处理本机内容。"};
}

CloudServiceError CloudServiceError::authorizationChanged() {
    return {Case::authorizationChanged, "账号、内容授权或调用方式已变化，旧结果没有写入本地。"};
}

CloudServiceError CloudServiceError::unknownOutcome() {
    return {Case::unknownOutcome, "这次请求结果尚不明确，已保留原任务；恢复后继续查询，不会自动重新计算。"};
}

CloudServiceError CloudServiceError::resultUnavailable() {
    return {Case::resultUnavailable, "原任务结果已不可取回，未自动发起新计算；本地资料保留。"};
}

CloudServiceError CloudServiceError::alreadyApplied() {
    return {Case::alreadyApplied, "相同来源的结果已经处理，未再次调用或扣费。"};
}

CloudServiceError CloudServiceError::recoveryUnavailable() {
    return {Case::recoveryUnavailable, "原任务恢复资料暂不可用，已停止新提交，避免重复计算。"};
}

}  // namespace quenby

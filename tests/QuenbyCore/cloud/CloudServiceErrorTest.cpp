#include <gtest/gtest.h>

#include "QuenbyCore/agents/CloudServiceError.h"
#include "QuenbyCore/cloud/CloudHTTPFailure.h"

namespace quenby {
namespace {

using Case = CloudServiceError::Case;

TEST(CloudServiceErrorTest, ServiceCodesByExactRow) {
    const std::pair<std::string, std::string> table[] = {
        {"QUOTA_EXHAUSTED", "云端额度不足或权益已到期；本地记录和已有内容保留。"},
        {"ENTITLEMENT_REQUIRED", "云端额度不足或权益已到期；本地记录和已有内容保留。"},
        {"MODEL_CAPACITY_UNAVAILABLE", "云端计算暂时暂停，已有内容可继续查看。"},
        {"QUEUE_TIMEOUT", "云端任务等待超时，未发起模型计算；本地资料保留。"},
        {"CONSENT_REQUIRED", "云端内容授权需要重新确认。"},
        {"MODEL_FAILURE_COOLDOWN", "云端请求暂受限，请稍后恢复原任务。"},
        {"CHALLENGE_LOCKED", "验证码无效或已失效，请重新获取。"},
        {"PLAN_CHANGED", "套餐或购买说明已更新，请刷新后重新核对。"},
        {"PURCHASE_REVIEW_CHANGED", "套餐或购买说明已更新，请刷新后重新核对。"},
        {"PENDING_ORDER_LIMIT", "已有待确认订单，请先查看原订单状态。"},
        {"DELETE_CONFIRMATION_REQUIRED", "请输入“注销”确认操作。"},
        {"ACCOUNT_DELETION_UNCONFIRMED", "注销结果尚未确认，请先刷新账号状态；没有自动重复提交。"},
        // No row: the general message carries the code as it came.
        {"quota_exhausted", "云端服务暂不可用（quota_exhausted），本地资料保留。"},
        {"MODEL_NOT_VERIFIED", "云端服务暂不可用（MODEL_NOT_VERIFIED），本地资料保留。"},
        {"SERVICE_UNAVAILABLE", "云端服务暂不可用（SERVICE_UNAVAILABLE），本地资料保留。"},
        {"QUOTA_EXHAUSTED ", "云端服务暂不可用（QUOTA_EXHAUSTED ），本地资料保留。"},
        {"", "云端服务暂不可用（），本地资料保留。"},
    };
    for (const auto& [code, message] : table) {
        const CloudServiceError error = CloudServiceError::service(code);
        EXPECT_EQ(error.errorCase(), Case::service);
        EXPECT_EQ(error.code(), code);
        EXPECT_EQ(error.description(), message) << code;
        EXPECT_STREQ(error.what(), message.c_str());
    }
}

TEST(CloudServiceErrorTest, OwnCasesCarryTheirValuesAndMessages) {
    const CloudRepairContext repair{"intent", "job", "v2", "consent"};
    const std::pair<CloudServiceError, std::string> table[] = {
        {CloudServiceError::invalidModelOutput(repair), "模型输出没有通过结构校验，用户预留已按服务端规则处理。"},
        {CloudServiceError::invalidModelOutput({}), "模型输出没有通过结构校验，用户预留已按服务端规则处理。"},
        {CloudServiceError::keychain(-25308), "系统钥匙串暂不可用，请解锁后重试；没有把会话写入普通配置文件。"},
        {CloudServiceError::keychain(0), "系统钥匙串暂不可用，请解锁后重试；没有把会话写入普通配置文件。"},
        {CloudServiceError::notConfigured(), "云服务地址尚未配置，可以继续使用本地 Agent。"},
        {CloudServiceError::insecureEndpoint(), "云服务需要 HTTPS；只有明确的本地开发环境可使用回环 HTTP。"},
        {CloudServiceError::signedOut(), "请先登录Ambrel账号。"},
        {CloudServiceError::consentRequired(), "请先核对处理范围并明确授权云端处理本机内容。"},
        {CloudServiceError::authorizationChanged(), "账号、内容授权或调用方式已变化，旧结果没有写入本地。"},
        {CloudServiceError::unknownOutcome(), "这次请求结果尚不明确，已保留原任务；恢复后继续查询，不会自动重新计算。"},
        {CloudServiceError::resultUnavailable(), "原任务结果已不可取回，未自动发起新计算；本地资料保留。"},
        {CloudServiceError::alreadyApplied(), "相同来源的结果已经处理，未再次调用或扣费。"},
        {CloudServiceError::recoveryUnavailable(), "原任务恢复资料暂不可用，已停止新提交，避免重复计算。"},
    };
    for (const auto& [error, message] : table) EXPECT_EQ(error.description(), message);
    EXPECT_EQ(table[0].first.repair(), repair);
    EXPECT_EQ(table[0].first.errorCase(), Case::invalidModelOutput);
    EXPECT_EQ(table[2].first.keychainStatus(), -25308);
    // The status is the caller's, never the user's.
    EXPECT_EQ(table[2].first.description().find("25308"), std::string::npos);
    EXPECT_FALSE(CloudServiceError::signedOut().repair());
    EXPECT_TRUE(CloudServiceError::signedOut().code().empty());
}

TEST(CloudServiceErrorTest, HttpFailureKeepsStatusAndCode) {
    try {
        throw CloudHTTPFailure(409, "PENDING_ORDER_EXISTS");
    } catch (const CloudHTTPFailure& failure) {
        EXPECT_EQ(failure.status, 409);
        EXPECT_EQ(failure.code, "PENDING_ORDER_EXISTS");
    }
}

}  // namespace
}  // namespace quenby

#include "QuenbyCore/cloud/CloudCommerceRecords.h"

#include <charconv>

#include "QuenbyCore/cloud/CloudDateText.h"
#include "QuenbyCore/cloud/CloudWrittenURL.h"

namespace quenby {

std::string CloudPlan::priceDescription() const {
    // to_chars ignores the process locale, which may write a decimal comma.
    char digits[64];
    const auto written = std::to_chars(digits, digits + sizeof digits, static_cast<double>(priceFen) / 100.0,
                                       std::chars_format::fixed, 2);
    return "\u00A5" + std::string(digits, written.ptr);
}

bool CloudPurchaseOrder::isExpired(Timestamp now) const {
    // The reader takes the text with or without a fraction of a second.
    const auto expiry = parseInternetDateTime(expiresAt);
    return !expiry || !(now < *expiry);
}

std::string CloudPurchaseOrder::statusDescription(Timestamp now) const {
    if (status == "creating") return "正在确认原订单";
    if (status == "pending") return isExpired(now) ? "支付码已过期，等待服务端确认" : "等待支付";
    if (status == "paid") return "支付成功";
    if (status == "closed") return "订单已关闭";
    if (status == "refunding") return "退款处理中";
    if (status == "refunded") return "已退款";
    return "订单状态待确认";
}

std::optional<std::string> CloudPurchaseOrder::paymentQRCode(Timestamp now) const {
    if (developmentOnly || isExpired(now) || status != "pending" || !codeUrl) return std::nullopt;
    const auto url = CloudWrittenURL::parse(*codeUrl);
    if (!url || url->scheme != "weixin" || url->host != "wxpay" || url->path != "/bizpayurl") return std::nullopt;
    if (url->hasUser || url->hasPassword) return std::nullopt;
    return codeUrl;
}

const CloudCommerceOverview& CloudCommerceOverview::empty() {
    static const CloudCommerceOverview none;
    return none;
}

std::optional<CloudSecurityPurpose> cloudSecurityPurpose(std::string_view rawValue) {
    if (rawValue == "reauthenticate") return CloudSecurityPurpose::reauthenticate;
    if (rawValue == "changePhone") return CloudSecurityPurpose::changePhone;
    return std::nullopt;
}

std::string rawValue(CloudSecurityPurpose purpose) {
    return purpose == CloudSecurityPurpose::changePhone ? "changePhone" : "reauthenticate";
}

CloudPlan readCloudPlan(const Json& j, CloudJSONForm form) {
    const CloudJSONReader r(j, form);
    CloudPlan v;
    v.id = r.require<std::string>("id");
    v.title = r.require<std::string>("title");
    v.priceFen = r.require<int64_t>("priceFen");
    v.currency = r.require<std::string>("currency");
    v.days = r.require<int64_t>("days");
    v.quotaUnits = r.require<int64_t>("quotaUnits");
    v.outputWeight = r.require<int64_t>("outputWeight");
    return v;
}

Json writeCloudPlan(const CloudPlan& v, CloudJSONForm form) {
    CloudJSONWriter w(form);
    w.put("id", v.id);
    w.put("title", v.title);
    w.put("priceFen", v.priceFen);
    w.put("currency", v.currency);
    w.put("days", v.days);
    w.put("quotaUnits", v.quotaUnits);
    w.put("outputWeight", v.outputWeight);
    return w.take();
}

void from_json(const Json& j, CloudPlan& v) {
    v = readCloudPlan(j, CloudJSONForm::reply);
}

void from_json(const Json& j, CloudPurchaseOrder& v) {
    const CloudJSONReader r(j, CloudJSONForm::reply);
    v.orderId = r.require<Uuid>("orderId");
    v.plan = r.require<CloudPlan>("plan");
    v.status = r.require<std::string>("status");
    v.priceFen = r.require<int64_t>("priceFen");
    v.currency = r.require<std::string>("currency");
    v.expiresAt = r.require<std::string>("expiresAt");
    v.paidAt = r.optional<std::string>("paidAt");
    v.codeUrl = r.optional<std::string>("codeUrl");
    v.checkoutUrl = r.optional<std::string>("checkoutUrl");
    v.pollAfterMs = r.require<int64_t>("pollAfterMs");
    v.developmentOnly = r.require<bool>("developmentOnly");
}

void from_json(const Json& j, CloudInvitationReceipt& v) {
    const CloudJSONReader r(j, CloudJSONForm::reply);
    v.redemptionId = r.require<Uuid>("redemptionId");
    v.periodId = r.require<Uuid>("periodId");
    v.alreadyRedeemed = r.require<bool>("alreadyRedeemed");
}

void to_json(Json& j, const CloudPurchaseIntent& v) {
    CloudJSONWriter w(CloudJSONForm::local);
    w.put("key", v.key);
    w.put("userId", v.userId);
    w.put("endpointDigest", v.endpointDigest);
    w.put("plan", writeCloudPlan(v.plan, CloudJSONForm::local));
    w.put("createdAt", v.createdAt);
    w.putOptional("orderId", v.orderId);
    w.put("status", v.status);
    j = w.take();
}

void from_json(const Json& j, CloudPurchaseIntent& v) {
    const CloudJSONReader r(j, CloudJSONForm::local);
    v.key = r.require<Uuid>("key");
    v.userId = r.require<Uuid>("userId");
    v.endpointDigest = r.require<std::string>("endpointDigest");
    try {
        v.plan = readCloudPlan(r.require<Json>("plan"), CloudJSONForm::local);
    } catch (const DecodingError& error) {
        throw error.within("plan");
    }
    v.createdAt = r.require<Timestamp>("createdAt");
    v.orderId = r.optional<Uuid>("orderId");
    v.status = r.require<std::string>("status");
}

}  // namespace quenby

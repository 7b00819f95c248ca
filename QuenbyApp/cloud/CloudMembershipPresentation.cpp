#include "QuenbyApp/cloud/CloudMembershipPresentation.h"

#include <algorithm>
#include <cctype>

#include "QuenbyApp/cloud/CloudAccountPanePresentation.h"
#include "QuenbyCore/cloud/CloudDateText.h"
#include "QuenbyCore/cloud/CloudWrittenURL.h"
#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby::app {

namespace {

namespace T = CloudMembershipText;

constexpr double kLeastPollSeconds = 5;
constexpr double kMostPollSeconds = 30;

std::string upperCaseHex(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

}  // namespace

std::optional<std::string> safeLink(const std::optional<std::string>& address) {
    if (!address) return std::nullopt;
    const auto url = CloudWrittenURL::parse(*address);
    if (!url) return std::nullopt;
    // The scheme as written: "HTTPS" is not taken.
    if (url->scheme != "https" || url->host.empty() || url->hasUser || url->hasPassword) return std::nullopt;
    return address;
}

std::string cloudEntitlementDate(const std::string& text, const std::string& timeZoneID) {
    const auto when = parseInternetDateTime(text);
    if (!when) return T::kUnknownDate;
    return cloudDateAndShortTime(*when, timeZoneID);
}

double cloudOrderPollSeconds(int64_t pollAfterMs) {
    return std::clamp(static_cast<double>(pollAfterMs) / 1000.0, kLeastPollSeconds, kMostPollSeconds);
}

std::string cloudEntitlementStateLabel(const CloudEntitlement& entitlement, int64_t available) {
    if (entitlement.status == "revoked") return "已撤销";
    if (entitlement.status == "frozen") return "暂冻结";
    return available > 0 ? "可用" : "待生效、已到期或额度已用完";
}

CloudOrderPresentation cloudOrderPresentation(const CloudPurchaseOrder& order, Timestamp now, bool codeRenders) {
    CloudOrderPresentation p;
    p.header = std::string(T::kOrderPrefix) + order.statusDescription(now);
    p.orderId = upperCaseHex(order.orderId.string());
    p.planLine = order.plan.title + " · " + order.plan.priceDescription();
    if (order.developmentOnly) {
        p.detail = CloudOrderDetail::developmentNote;
        return p;
    }
    if (const auto code = order.paymentQRCode(now); code && codeRenders) {
        p.detail = CloudOrderDetail::paymentCode;
        p.paymentCode = code;
        return p;
    }
    if (order.status == "pending" && !order.isExpired(now)) {
        if (const auto link = safeLink(order.checkoutUrl)) {
            p.detail = CloudOrderDetail::checkoutLink;
            p.checkoutLink = link;
            return p;
        }
    }
    p.detail = order.isPending() ? CloudOrderDetail::waiting : CloudOrderDetail::none;
    return p;
}

CloudMembershipPresentation cloudMembershipPresentation(const CloudMembershipInput& in) {
    const bool idle = !in.isBusy;
    const ManualClock clock(in.now);
    CloudMembershipPresentation p;
    for (const CloudEntitlement& e : in.overview.entitlements) {
        CloudEntitlementRow row;
        row.id = e.id.string();
        row.source = e.sourceDescription();
        row.state = cloudEntitlementStateLabel(e, e.available(clock));
        row.period = cloudEntitlementDate(e.startsAt, in.timeZoneID) + " 至 " +
                     cloudEntitlementDate(e.endsAt, in.timeZoneID);
        row.units = "总额度 " + cloudGroupedInteger(e.grantedUnits) + " · 已用 " + cloudGroupedInteger(e.spentUnits) +
                    " · 处理中 " + cloudGroupedInteger(e.reservedUnits);
        p.entitlements.push_back(std::move(row));
    }
    p.showsInvitation = in.capabilities && in.capabilities->invitationRedemptionEnabled.value_or(false);
    p.redeemEnabled = idle && !text::trimmed(in.fields.invitationCode).empty();
    p.purchaseClosed =
        in.overview.plans.empty() || (in.capabilities && in.capabilities->paymentProvider == "disabled");
    if (!p.purchaseClosed) {
        for (const CloudPlan& plan : in.overview.plans) {
            CloudPlanRow row;
            row.plan = plan;
            row.detail = std::to_string(plan.days) + " 天 · " + cloudGroupedInteger(plan.quotaUnits) + " 计算单位";
            row.price = plan.priceDescription();
            row.buttonID = std::string(T::kBuyIDPrefix) + plan.id;
            row.buyEnabled = idle;
            p.plans.push_back(std::move(row));
        }
    }
    if (in.overview.order) p.order = cloudOrderPresentation(*in.overview.order, in.now, in.paymentCodeRenders);
    if (in.message && answersInMembership(in.message->action))
        p.message = in.message;
    p.refreshEnabled = idle;
    p.showsProgress = in.isBusy;
    if (const auto& plan = in.fields.selectedPlan) {
        CloudPurchaseReviewPresentation review;
        review.planLine =
            plan->title + " · " + plan->priceDescription() + " · " + std::to_string(plan->days) + " 天";
        review.quotaLine =
            "包含 " + cloudGroupedInteger(plan->quotaUnits) + " 计算单位。到期未用额度失效；本次购买不自动续费。";
        if (in.capabilities) {
            const CloudCapabilities& c = *in.capabilities;
            review.showsDevelopmentNote = c.developmentOnly;
            if (const auto link = safeLink(c.termsUrl)) review.links.push_back({T::kTermsLink, *link});
            if (const auto link = safeLink(c.privacyUrl)) review.links.push_back({T::kPrivacyLink, *link});
            if (const auto link = safeLink(c.supportUrl)) review.links.push_back({T::kSupportLink, *link});
        }
        review.createEnabled = in.fields.accepted && idle && in.capabilities.has_value();
        p.review = std::move(review);
    }
    return p;
}

}  // namespace quenby::app

#pragma once

// The membership and purchase pane as data: entitlement rows, the invitation
// block, the plans or the closed notice, the order in progress with the one
// thing shown below its price line, the review sheet, and the rules behind
// them (safe links, entitlement dates, the polling wait).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "QuenbyApp/cloud/CloudCommerceAction.h"
#include "QuenbyCore/cloud/CloudCommerceRecords.h"
#include "QuenbyCore/cloud/CloudReplyRecords.h"
#include "QuenbyCore/foundation/Clock.h"
#include "QuenbyCore/foundation/Timestamp.h"

namespace quenby::app {

namespace CloudMembershipText {
inline constexpr const char* kTitle = "会员与计算额度";
inline constexpr const char* kSubtitle = "试用、内测与购买权益；到期不自动续费";
inline constexpr const char* kSymbol = "creditcard";
inline constexpr const char* kNoEntitlements = "暂无权益；可刷新核对。";
inline constexpr const char* kInvitationTitle = "内测邀请码";
inline constexpr const char* kInvitationPlaceholder = "输入邀请码";
inline constexpr const char* kRedeem = "兑换权益";
inline constexpr const char* kInvitationNote = "兑换限期内测额度，不会收费或自动续费；同一码重复兑换不会重复发放。";
inline constexpr const char* kPurchaseClosed = "购买暂未开放，已有权益按原规则使用。";
inline constexpr const char* kBuy = "购买 / 续费";
inline constexpr const char* kUnitsNote =
    "计算单位按输入 Token 加十倍输出 Token 结算；到期未用额度失效。提前续费顺延已购期间，不重置当期额度。";
inline constexpr const char* kRefresh = "刷新权益与原订单";
inline constexpr const char* kOrderPrefix = "原订单 · ";
inline constexpr const char* kDevelopmentOrder = "模拟订单，不会发生真实扣款。";
inline constexpr const char* kDevelopmentSymbol = "hammer";
inline constexpr const char* kQRCodeLabel = "使用微信扫描支付二维码";
inline constexpr const char* kQRCodeNote = "请核对金额后使用微信扫码；权益以服务端确认到账为准。";
inline constexpr const char* kCheckout = "打开安全结账页面";
inline constexpr const char* kCheckoutNote = "付款完成后回到这里刷新。仅网页提示完成时不会提前发放权益。";
inline constexpr const char* kWaiting = "等待服务端确认原订单。断网、重启或支付码过期时继续查询此订单，不自动重新下单。";
inline constexpr const char* kReviewTitle = "确认购买内容";
inline constexpr const char* kReviewDevelopment = "开发环境，仅创建模拟订单。";
inline constexpr const char* kTermsLink = "服务与退款说明";
inline constexpr const char* kPrivacyLink = "隐私说明";
inline constexpr const char* kSupportLink = "联系支持";
inline constexpr const char* kReviewCheckbox = "我已核对金额、额度、有效期和购买说明";
inline constexpr const char* kCancel = "取消";
inline constexpr const char* kCreateOrder = "创建订单";
inline constexpr const char* kUnknownDate = "日期待确认";

// Object names of the controls.
inline constexpr const char* kInvitationCodeID = "cloud-invitation-code";
inline constexpr const char* kRedeemID = "cloud-redeem-invitation";
inline constexpr const char* kBuyIDPrefix = "cloud-buy-";
inline constexpr const char* kCreateOrderID = "cloud-create-order";
}  // namespace CloudMembershipText

// The only way an address from the service becomes a link: it parses, its
// scheme is exactly "https" as written, it has a host and carries neither a
// user nor a password. The address itself, else none.
std::optional<std::string> safeLink(const std::optional<std::string>& address);

// An entitlement time: internet date-time text (with or without a fraction of
// a second) in the abbreviated date style with the short time, Chinese locale,
// in `timeZoneID` (empty: the process's); "日期待确认" when it cannot be read.
std::string cloudEntitlementDate(const std::string& text, const std::string& timeZoneID = {});

// The wait before the next poll of a pending order: pollAfterMs / 1000
// seconds, at least 5 and at most 30.
double cloudOrderPollSeconds(int64_t pollAfterMs);

// The entitlement's state label: "已撤销", "暂冻结", "可用" or
// "待生效、已到期或额度已用完".
std::string cloudEntitlementStateLabel(const CloudEntitlement& entitlement, int64_t available);

struct CloudEntitlementRow {
    std::string id;      // the entitlement's id, canonical text
    std::string source;  // sourceDescription
    std::string state;
    std::string period;  // start " 至 " end
    std::string units;   // "总额度 " ... " · 已用 " ... " · 处理中 " ...

    friend bool operator==(const CloudEntitlementRow&, const CloudEntitlementRow&) = default;
};

struct CloudPlanRow {
    CloudPlan plan;
    std::string detail;  // days " 天 · " grouped quota " 计算单位"
    std::string price;   // priceDescription
    std::string buttonID;  // "cloud-buy-" and the plan's id
    bool buyEnabled = false;

    friend bool operator==(const CloudPlanRow&, const CloudPlanRow&) = default;
};

// What the order view shows below its price line: exactly one of these.
enum class CloudOrderDetail { developmentNote, paymentCode, checkoutLink, waiting, none };

struct CloudOrderPresentation {
    std::string header;   // "原订单 · " and the status description
    std::string orderId;  // upper-case hyphenated
    std::string planLine;  // title " · " price
    CloudOrderDetail detail = CloudOrderDetail::none;
    std::optional<std::string> paymentCode;   // paymentCode: the text to encode
    std::optional<std::string> checkoutLink;  // checkoutLink: the safe address

    friend bool operator==(const CloudOrderPresentation&, const CloudOrderPresentation&) = default;
};

// Which detail an order shows at `now`; `codeRenders` tells whether the
// payment code's image could be made (false falls back to the next choice).
CloudOrderPresentation cloudOrderPresentation(const CloudPurchaseOrder& order, Timestamp now, bool codeRenders = true);

struct CloudReviewLink {
    std::string title;
    std::string address;

    friend bool operator==(const CloudReviewLink&, const CloudReviewLink&) = default;
};

struct CloudPurchaseReviewPresentation {
    std::string planLine;   // title " · " price " · " days " 天"
    std::string quotaLine;  // "包含 " grouped quota " 计算单位。到期未用额度失效；本次购买不自动续费。"
    bool showsDevelopmentNote = false;
    std::vector<CloudReviewLink> links;
    bool createEnabled = false;

    friend bool operator==(const CloudPurchaseReviewPresentation&, const CloudPurchaseReviewPresentation&) = default;
};

// The pane's own fields.
struct CloudMembershipFields {
    std::optional<CloudPlan> selectedPlan;  // the review sheet is open
    bool accepted = false;
    std::string invitationCode;

    friend bool operator==(const CloudMembershipFields&, const CloudMembershipFields&) = default;
};

struct CloudMembershipInput {
    CloudCommerceOverview overview = CloudCommerceOverview::empty();
    bool isBusy = false;
    std::optional<CloudCommerceMessage> message;
    std::optional<CloudCapabilities> capabilities;
    CloudMembershipFields fields;
    Timestamp now;
    std::string timeZoneID;  // empty: the process's
    // Whether a payment code text renders as an image; absent: it does.
    bool paymentCodeRenders = true;
};

struct CloudMembershipPresentation {
    std::vector<CloudEntitlementRow> entitlements;  // empty: "暂无权益；可刷新核对。"
    bool showsInvitation = false;
    bool redeemEnabled = false;
    bool purchaseClosed = false;  // the closed notice instead of the plans
    std::vector<CloudPlanRow> plans;
    std::optional<CloudOrderPresentation> order;
    // Only the answers to this pane's actions: the overview's (beside
    // "刷新权益与原订单") and the invitation's (under its code).
    std::optional<CloudCommerceMessage> message;
    bool refreshEnabled = false;
    bool showsProgress = false;
    std::optional<CloudPurchaseReviewPresentation> review;  // while the sheet is open

    friend bool operator==(const CloudMembershipPresentation&, const CloudMembershipPresentation&) = default;
};

CloudMembershipPresentation cloudMembershipPresentation(const CloudMembershipInput& input);

}  // namespace quenby::app

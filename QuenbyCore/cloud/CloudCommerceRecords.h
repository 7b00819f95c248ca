#pragma once

// What the cloud service sells and what the account management panes show:
// plans, orders with their payment code, the commerce overview, the purposes
// of an SMS security verification and the local record of a started purchase.
// Plans and orders arrive in the reply form (CloudJSON.h); the purchase intent
// is a local file, so its plan is written with the field names.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuenbyCore/cloud/CloudJSON.h"
#include "QuenbyCore/cloud/CloudReplyRecords.h"
#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/Timestamp.h"
#include "QuenbyCore/foundation/Uuid.h"

namespace quenby {

// One plan on offer; equal exactly when every field is.
struct CloudPlan {
    std::string id;
    std::string title;
    int64_t priceFen = 0;
    std::string currency;
    int64_t days = 0;
    int64_t quotaUnits = 0;
    int64_t outputWeight = 0;  // carried and compared, not interpreted

    // "¥19.90": the price in yuan with two decimals, whatever the user's locale.
    std::string priceDescription() const;

    friend bool operator==(const CloudPlan&, const CloudPlan&) = default;
};

// One order as the service reports it.
struct CloudPurchaseOrder {
    Uuid orderId;
    CloudPlan plan;
    std::string status;  // "creating", "pending", "paid", "closed", "refunding", "refunded", ...
    int64_t priceFen = 0;
    std::string currency;
    std::string expiresAt;  // when the payment code expires, internet date-time text
    std::optional<std::string> paidAt;
    std::optional<std::string> codeUrl;
    std::optional<std::string> checkoutUrl;
    int64_t pollAfterMs = 0;
    bool developmentOnly = false;

    bool isPending() const { return status == "creating" || status == "pending"; }
    // Expired from `now` on; an expiry that cannot be read counts as passed.
    bool isExpired(Timestamp now) const;
    std::string statusDescription(Timestamp now) const;
    // The link to render as the payment QR code, only for a payable order
    // whose link is exactly a WeChat Pay native code link.
    std::optional<std::string> paymentQRCode(Timestamp now) const;

    friend bool operator==(const CloudPurchaseOrder&, const CloudPurchaseOrder&) = default;
};

// What the membership and device panes show.
struct CloudCommerceOverview {
    std::optional<Uuid> currentDeviceId;
    std::vector<CloudDevice> devices;
    std::vector<CloudEntitlement> entitlements;
    std::vector<CloudPlan> plans;
    std::optional<CloudPurchaseOrder> order;

    // No device, no lists, no order: where the interface starts and resets to.
    static const CloudCommerceOverview& empty();

    friend bool operator==(const CloudCommerceOverview&, const CloudCommerceOverview&) = default;
};

// Why an SMS security verification is asked for.
enum class CloudSecurityPurpose { reauthenticate, changePhone };

// "reauthenticate" or "changePhone"; exactly these (case matters), else none.
std::optional<CloudSecurityPurpose> cloudSecurityPurpose(std::string_view rawValue);
std::string rawValue(CloudSecurityPurpose purpose);

// A started purchase, kept on disk so its order is found again after a lost
// reply or a restart and never created twice.
struct CloudPurchaseIntent {
    Uuid key;  // the order's idempotency key
    Uuid userId;
    std::string endpointDigest;  // hex SHA-256 of the endpoint text
    CloudPlan plan;              // as the user reviewed it
    Timestamp createdAt;
    std::optional<Uuid> orderId;
    std::string status;  // "creating" until an order is known, then the last order's status

    friend bool operator==(const CloudPurchaseIntent&, const CloudPurchaseIntent&) = default;
};

// The reply to an invitation redemption.
struct CloudInvitationReceipt {
    Uuid redemptionId;
    Uuid periodId;  // not interpreted
    bool alreadyRedeemed = false;

    friend bool operator==(const CloudInvitationReceipt&, const CloudInvitationReceipt&) = default;
};

// A plan in either JSON form.
CloudPlan readCloudPlan(const Json& j, CloudJSONForm form);
Json writeCloudPlan(const CloudPlan& plan, CloudJSONForm form);

// Plans and orders: the reply form.
void from_json(const Json& j, CloudPlan& v);
void from_json(const Json& j, CloudPurchaseOrder& v);
void from_json(const Json& j, CloudInvitationReceipt& v);
// The intent: the local form.
void to_json(Json& j, const CloudPurchaseIntent& v);
void from_json(const Json& j, CloudPurchaseIntent& v);

}  // namespace quenby
